#include "ui/Unit1.h"

#include <cstdint>

#include "input/SIMouseKeyboard.h"
#include "ui/Errors.h"
#include "ui/FieldNumber.h"
#include "ui/FormDesign.h"

namespace {

std::string DesignText(const char* name)
{
    return FindControlDesign(name)->text;
}

// The number of an entry field as a timer period: its 32-bit pattern.
std::uint32_t FieldMilliseconds(const TEdit& edit)
{
    return static_cast<std::uint32_t>(StrToInt(edit.Text));
}

// Without its stop timer a run would click until the window is closed. If
// the system refuses that timer, the run ends at once (both timers off, so
// that the next press starts afresh) and the error goes on to be shown.
template <typename Arm>
void ArmStopTimer(TForm1& form, Arm arm)
{
    try {
        arm();
    } catch (const EOutOfResources&) {
        form.Timer1.SetEnabled(false);
        form.Timer2.SetEnabled(false);
        throw;
    }
}

// The steps of the cursor move that a press of the button makes.
constexpr std::int32_t MoveMaxStep = 2000;
constexpr std::uint32_t MoveStepDelay = 0;

} // namespace

TForm1::TForm1(TimerHost& timers)
    : Caption(Form1Design().caption),
      Label1{DesignText("Label1")},
      Label2{DesignText("Label2")},
      Edit1{DesignText("Edit1")},
      Edit2{DesignText("Edit2")},
      Label3{DesignText("Label3")},
      Button1{DesignText("Button1")},
      Label4{DesignText("Label4")},
      Timer1(timers, [this] { Timer1Timer(); }),
      Timer2(timers, [this] { Timer2Timer(); }),
      Edit5{DesignText("Edit5")},
      Edit6{DesignText("Edit6")},
      CheckBox1{DesignText("CheckBox1"), false}
{
}

void TForm1::Button1Click()
{
    // Y is converted first, so a bad y field is the one reported.
    const std::int32_t y = StrToInt(Edit2.Text);
    const std::int32_t x = StrToInt(Edit1.Text);
    MoveCursorTo(x, y, MoveMaxStep, MoveStepDelay);
    if (CheckBox1.Checked)
        return; // position test only
    Timer1.SetInterval(FieldMilliseconds(Edit5));
    const std::uint32_t runLength = FieldMilliseconds(Edit6);
    ArmStopTimer(*this, [&] { Timer2.SetInterval(runLength); });
    Timer1.SetEnabled(true);
    ArmStopTimer(*this, [&] { Timer2.SetEnabled(true); });
}

void TForm1::Timer1Timer()
{
    MouseButtonDown(VK_LBUTTON_CODE);
    MouseButtonUp(VK_LBUTTON_CODE);
}

void TForm1::Timer2Timer()
{
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
}

TEdit* TForm1::FindEdit(std::string_view name)
{
    if (name == "Edit1") return &Edit1;
    if (name == "Edit2") return &Edit2;
    if (name == "Edit5") return &Edit5;
    if (name == "Edit6") return &Edit6;
    return nullptr;
}

TCheckBox* TForm1::FindCheckBox(std::string_view name)
{
    return name == "CheckBox1" ? &CheckBox1 : nullptr;
}

std::function<void()> TForm1::ClickHandler(std::string_view name)
{
    if (name == "Button1")
        return [this] { Button1Click(); };
    return {};
}
