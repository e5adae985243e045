#pragma once
// The main window's design as data, the way a form resource holds it: each
// platform builds its native controls from this one table, so both windows
// show the same thing by construction.

#include <span>

enum class ControlKind { Label, Edit, Button, CheckBox };

struct ControlDesign {
    const char* name;
    ControlKind kind;
    int left, top, width, height; // client-area pixels at 96 dpi
    const char* text;             // caption or initial text, UTF-8
    int tabOrder;                 // -1: not a tab stop
};

struct FormDesign {
    const char* caption;
    int left, top;       // screen pixels, used unchanged
    int width, height;   // outer size at 96 dpi
    const char* fontFace;         // UTF-8
    const char* fontFallbackFace; // the same face's Latin name
    int fontPixelHeight;          // character height in pixels
    std::span<const ControlDesign> controls; // in the window class's order
};

const FormDesign& Form1Design();
// The design row named `name`; nullptr if there is none.
const ControlDesign* FindControlDesign(const char* name);
