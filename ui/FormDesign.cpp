#include "ui/FormDesign.h"

#include <array>
#include <cstring>

namespace {

// Field order of TForm1; the timers have no row, they are not controls.
constexpr std::array<ControlDesign, 10> Form1Controls{{
    {"Label1", ControlKind::Label, 8, 16, 7, 13, "X", -1},
    {"Label2", ControlKind::Label, 8, 40, 7, 13, "Y", -1},
    {"Edit1", ControlKind::Edit, 24, 8, 41, 21, "500", 0},
    {"Edit2", ControlKind::Edit, 24, 32, 41, 21, "550", 1},
    {"Label3", ControlKind::Label, 72, 16, 52, 13, "间隙时间", -1},
    {"Button1", ControlKind::Button, 112, 56, 75, 25, "Stat", 2},
    {"Label4", ControlKind::Label, 72, 40, 52, 13, "循环时间", -1},
    {"Edit5", ControlKind::Edit, 128, 8, 57, 21, "5", 3},
    {"Edit6", ControlKind::Edit, 128, 32, 57, 21, "9000", 4},
    {"CheckBox1", ControlKind::CheckBox, 8, 64, 97, 17, "鼠标位置测试", 5},
}};

constexpr FormDesign Form1{"2013-11.11", 986, 560, 200, 124, "宋体", "SimSun", 13, Form1Controls};

} // namespace

const FormDesign& Form1Design()
{
    return Form1;
}

const ControlDesign* FindControlDesign(const char* name)
{
    for (const auto& control : Form1.controls)
        if (std::strcmp(control.name, name) == 0)
            return &control;
    return nullptr;
}
