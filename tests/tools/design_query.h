#pragma once
// Answers the scripts' questions about the window's design from the design
// table itself, so that no script keeps a copy of a place or the caption.
// The Linux tool (design_query) and the Windows one (window_probe.exe design)
// answer the same questions in the same words:
//   caption         the window's caption
//   control NAME    the centre of a control: "X Y" in client pixels
//   rect NAME       a control's place: "LEFT TOP WIDTH HEIGHT" in client pixels
//   text NAME       the text a control starts with (a field's first value)
//   form            the window's place: "LEFT TOP WIDTH HEIGHT", outer, on the screen
//   controls        every control in the order the window makes them, one a
//                   line: "KIND LEFT TOP WIDTH HEIGHT TABSTOP TEXT" (KIND
//                   edit, button, checkbox or label; TABSTOP 1 or 0)
// Sizes are the design's, at 96 dpi.

#include <ostream>
#include <string>
#include <vector>

#include "ui/FormDesign.h"

// 0 with the answer on `out`; 2 with the reason on `err` for a question
// it does not know or a control the design has not.
inline int AnswerDesignQuery(const std::vector<std::string>& question, std::ostream& out, std::ostream& err)
{
    const FormDesign& form = Form1Design();
    const std::string what = question.empty() ? "" : question[0];
    if (what == "caption" && question.size() == 1) {
        out << form.caption << "\n";
        return 0;
    }
    if (what == "form" && question.size() == 1) {
        out << form.left << " " << form.top << " " << form.width << " " << form.height << "\n";
        return 0;
    }
    if (what == "controls" && question.size() == 1) {
        static const char* const kinds[] = {"label", "edit", "button", "checkbox"}; // ControlKind's order
        for (const ControlDesign* control : form.tabOrder)
            out << kinds[static_cast<int>(control->kind)] << " " << control->left << " " << control->top << " "
                << control->width << " " << control->height << " " << (control->tabOrder >= 0 ? 1 : 0) << " "
                << control->text << "\n";
        return 0;
    }
    if ((what == "control" || what == "rect" || what == "text") && question.size() == 2) {
        const ControlDesign* control = FindControlDesign(question[1].c_str());
        if (!control) {
            err << "no control named " << question[1] << " in the design\n";
            return 2;
        }
        if (what == "control")
            out << control->left + control->width / 2 << " " << control->top + control->height / 2 << "\n";
        else if (what == "text")
            out << control->text << "\n";
        else
            out << control->left << " " << control->top << " " << control->width << " " << control->height << "\n";
        return 0;
    }
    err << "design questions: caption | control NAME | rect NAME | text NAME | form | controls\n";
    return 2;
}
