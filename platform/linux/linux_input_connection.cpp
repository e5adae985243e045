#include "platform/linux/linux_input_connection.h"

#include "platform/linux/linux_clock.h"

LinuxInputConnection::LinuxInputConnection(std::unique_ptr<LinuxPointerInput> input, Opener open)
    : input_(std::move(input)), open_(std::move(open))
{
    Watch();
}

void LinuxInputConnection::Watch()
{
    if (input_ == nullptr)
        return;
    input_->Way().OnLost([this](const std::string& reason) {
        if (lost_)
            return;
        lost_ = true;
        if (onLost_)
            onLost_(reason);
    });
}

bool LinuxInputConnection::Reopen(std::string& reason)
{
    input_.reset();
    lost_ = true;
    input_ = open_(reason);
    if (input_ == nullptr)
        return false;
    lost_ = false;
    input_->HoldSends(hold_);
    Watch();
    return true;
}

void LinuxInputConnection::HoldSends()
{
    hold_ = true;
    if (input_ != nullptr)
        input_->HoldSends(true);
}

void LinuxInputConnection::SendHeld()
{
    if (Serving())
        input_->SendHeld();
}

void LinuxInputConnection::SendMouseInput(const MouseRecord& record)
{
    if (Serving())
        input_->SendMouseInput(record);
}

bool LinuxInputConnection::GetCursorPos(ScreenPoint& point)
{
    return Serving() && input_->GetCursorPos(point);
}

ScreenSize LinuxInputConnection::GetPrimaryScreenSize()
{
    return Serving() ? input_->GetPrimaryScreenSize() : ScreenSize{};
}

std::vector<ScreenRect> LinuxInputConnection::GetMonitors()
{
    return Serving() ? input_->GetMonitors() : std::vector<ScreenRect>{};
}

ScreenRect LinuxInputConnection::GetVirtualScreen()
{
    return Serving() ? input_->GetVirtualScreen() : ScreenRect{};
}

std::uint32_t LinuxInputConnection::GetTickCount()
{
    return MonotonicTickCount();
}

void LinuxInputConnection::Sleep(std::uint32_t milliseconds)
{
    SendHeld();
    SleepMilliseconds(milliseconds);
}
