#include "ui/Unit1.h"

#include <cstdint>
#include <variant>

#include "input/SIMouseKeyboard.h"
#include "ui/Button1Move.h"
#include "ui/Errors.h"
#include "ui/FieldNumber.h"
#include "ui/FormDesign.h"

namespace {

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

void SetDesignText(TLabel& label, const char* text) { label.Caption = text; }
void SetDesignText(TEdit& edit, const char* text) { edit.Text = text; }
void SetDesignText(TButton& button, const char* text) { button.Caption = text; }
void SetDesignText(TCheckBox& box, const char* text) { box.Caption = text; }

} // namespace

TForm1::TForm1(TimerHost& timers, InputConnection* input)
    : Caption(Form1Design().caption),
      Timer1(timers, [this] { Timer1Timer(); }),
      Timer2(timers, [this] { Timer2Timer(); }),
      input_(input)
{
    for (const ControlDesign& row : Form1Design().controls)
        std::visit([this, &row](auto member) { SetDesignText(this->*member, row.text); }, row.component);
}

void TForm1::Button1Click()
{
    // Y is converted first, so a bad y field is the one reported.
    const std::int32_t y = StrToInt(Edit2.Text);
    const std::int32_t x = StrToInt(Edit1.Text);
    ReopenLostInput();
    if (input_ != nullptr && input_->PressWaits())
        return;
    MoveCursorTo(x, y, Button1MoveMaxStep, Button1MoveStepDelay);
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

void TForm1::InputLost(const std::string& reason)
{
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    throw EInputLost(reason);
}

// Only for a press with fields that convert: a desktop that asks the user
// before it lets the pointer in asks for a press that will move it.
void TForm1::ReopenLostInput()
{
    std::string reason;
    if (input_ != nullptr && input_->Lost() && !input_->Reopen(reason))
        throw EInputLost(reason);
}

TEdit* TForm1::FindEdit(std::string_view name)
{
    const ControlDesign* row = FindControlDesign(name);
    return row != nullptr ? BoundComponent<TEdit>(*this, *row) : nullptr;
}

TCheckBox* TForm1::FindCheckBox(std::string_view name)
{
    const ControlDesign* row = FindControlDesign(name);
    return row != nullptr ? BoundComponent<TCheckBox>(*this, *row) : nullptr;
}

std::function<void()> TForm1::ClickHandler(std::string_view name)
{
    const ControlDesign* row = FindControlDesign(name);
    if (row == nullptr || row->onClick == nullptr)
        return {};
    return [this, handler = row->onClick] { (this->*handler)(); };
}
