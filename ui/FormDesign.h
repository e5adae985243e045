#pragma once
// The main window's design as data, the way a form resource holds it: each
// platform builds its native controls from this one table, so both windows
// show the same thing by construction. Each row also names the TForm1
// component it shows and, for a button, the handler of its click, so that a
// new field is its row, its member in TForm1 and the code that reads it.

#include <span>
#include <string_view>
#include <variant>

#include "ui/Unit1.h"

enum class ControlKind { Label, Edit, Button, CheckBox };

// The component a row shows; its alternatives are in ControlKind's order.
using ControlComponent =
    std::variant<TLabel TForm1::*, TEdit TForm1::*, TButton TForm1::*, TCheckBox TForm1::*>;
using ClickMethod = void (TForm1::*)();

struct ControlDesign {
    const char* name;
    ControlKind kind;
    int left, top, width, height; // client-area pixels at 96 dpi
    const char* text;             // caption or initial text, UTF-8
    int tabOrder;                 // -1: not a tab stop
    ControlComponent component;
    ClickMethod onClick = nullptr; // buttons only; nullptr: none
};

struct FormDesign {
    const char* caption;
    int left, top;       // screen pixels, used unchanged
    int width, height;   // outer size at 96 dpi
    const char* fontFace;         // UTF-8
    const char* fontFallbackFace; // the same face's Latin name
    int fontPixelHeight;          // character height in pixels
    std::span<const ControlDesign> controls; // in the window class's order
    // Every control once: the tab stops in tab order, then the rest in the
    // order above. Native windows create their controls in this order.
    std::span<const ControlDesign* const> tabOrder;
};

const FormDesign& Form1Design();
// The design row named `name`; nullptr if there is none.
const ControlDesign* FindControlDesign(std::string_view name);

// The component of `row` on `form` if it is a T, else nullptr.
template <typename T>
T* BoundComponent(TForm1& form, const ControlDesign& row)
{
    const auto* member = std::get_if<T TForm1::*>(&row.component);
    return member != nullptr ? &(form.**member) : nullptr;
}
