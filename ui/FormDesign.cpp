#include "ui/FormDesign.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

namespace {

template <typename T>
constexpr ControlKind KindOf();
template <>
constexpr ControlKind KindOf<TLabel>() { return ControlKind::Label; }
template <>
constexpr ControlKind KindOf<TEdit>() { return ControlKind::Edit; }
template <>
constexpr ControlKind KindOf<TButton>() { return ControlKind::Button; }
template <>
constexpr ControlKind KindOf<TCheckBox>() { return ControlKind::CheckBox; }

// A row whose kind follows from its component, so the two cannot disagree.
template <typename T>
constexpr ControlDesign Row(const char* name, T TForm1::*component, int left, int top, int width, int height,
                            const char* text, int tabOrder)
{
    return {name, KindOf<T>(), left, top, width, height, text, tabOrder, component};
}

// A button with the handler of its click; no other kind takes one.
constexpr ControlDesign Row(const char* name, TButton TForm1::*component, int left, int top, int width, int height,
                            const char* text, int tabOrder, ClickMethod onClick)
{
    return {name, ControlKind::Button, left, top, width, height, text, tabOrder, component, onClick};
}

// Field order of TForm1; the timers have no row, they are not controls.
constexpr std::array Form1Controls{
    Row("Label1", &TForm1::Label1, 8, 16, 7, 13, "X", -1),
    Row("Label2", &TForm1::Label2, 8, 40, 7, 13, "Y", -1),
    Row("Edit1", &TForm1::Edit1, 24, 8, 41, 21, "500", 0),
    Row("Edit2", &TForm1::Edit2, 24, 32, 41, 21, "550", 1),
    Row("Label3", &TForm1::Label3, 72, 16, 52, 13, "间隙时间", -1),
    Row("Button1", &TForm1::Button1, 112, 56, 75, 25, "Stat", 2, &TForm1::Button1Click),
    Row("Label4", &TForm1::Label4, 72, 40, 52, 13, "循环时间", -1),
    Row("Edit5", &TForm1::Edit5, 128, 8, 57, 21, "5", 3),
    Row("Edit6", &TForm1::Edit6, 128, 32, 57, 21, "9000", 4),
    Row("CheckBox1", &TForm1::CheckBox1, 8, 64, 97, 17, "鼠标位置测试", 5),
};

// Every row shows a component of its own.
constexpr bool RowsBoundOnce()
{
    for (std::size_t i = 0; i < Form1Controls.size(); ++i) {
        const ControlDesign& row = Form1Controls[i];
        if (row.name == nullptr || row.text == nullptr)
            return false;
        if (std::visit([](auto member) { return member == nullptr; }, row.component))
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (std::string_view(Form1Controls[j].name) == row.name ||
                Form1Controls[j].component == row.component)
                return false;
    }
    return true;
}
static_assert(RowsBoundOnce(), "each design row needs a name, a text and a TForm1 component no other row has");

// Tab stops by their tab order, then the other controls; equal keys keep
// the design's order.
constexpr std::array<const ControlDesign*, Form1Controls.size()> InTabOrder()
{
    std::array<const ControlDesign*, Form1Controls.size()> order{};
    auto key = [](const ControlDesign* row) { return row->tabOrder < 0 ? std::numeric_limits<int>::max() : row->tabOrder; };
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::size_t at = i;
        for (; at > 0 && key(order[at - 1]) > key(&Form1Controls[i]); --at)
            order[at] = order[at - 1];
        order[at] = &Form1Controls[i];
    }
    return order;
}

constexpr std::array Form1TabOrder = InTabOrder();

constexpr FormDesign Form1{"2013-11.11", 986, 560, 200, 124, "宋体", "SimSun", 13, Form1Controls, Form1TabOrder};

} // namespace

const FormDesign& Form1Design()
{
    return Form1;
}

const ControlDesign* FindControlDesign(std::string_view name)
{
    for (const auto& control : Form1.controls)
        if (control.name == name)
            return &control;
    return nullptr;
}
