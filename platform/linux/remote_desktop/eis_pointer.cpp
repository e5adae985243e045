#include "platform/linux/remote_desktop/eis_pointer.h"

#include <libei.h>
#include <poll.h>

#include <chrono>

#include "platform/linux/wayland/wayland_input.h"

namespace {

// The server answers at once; a few seconds cover a loaded machine.
constexpr auto ConnectTime = std::chrono::seconds(5);

const char* const EndedLine = "the desktop ended the input connection (libei); press Stat to ask it again";
const char* const PausedLine = "the desktop paused the pointer of the input connection (libei); press Stat to ask it again";

} // namespace

EisPointer::EisPointer(ei* context) : ei_(context) {}

EisPointer::~EisPointer()
{
    readable_.reset();
    for (ei_device* device : {absolute_, buttons_}) {
        if (device == nullptr || (device == buttons_ && buttons_ == absolute_))
            continue;
        ei_device_unref(device);
    }
    ei_unref(ei_);
}

std::unique_ptr<EisPointer> EisPointer::Connect(int fd, std::string& reason)
{
    ei* context = ei_new_sender(nullptr);
    if (context == nullptr) {
        reason = "libei could not start a client";
        return nullptr;
    }
    std::unique_ptr<EisPointer> pointer(new EisPointer(context));
    ei_configure_name(context, "Project1");
    if (const int error = ei_setup_backend_fd(context, fd); error < 0) {
        reason = "the desktop's input server refused the connection (libei error " + std::to_string(-error) + ")";
        return nullptr;
    }
    const auto until = std::chrono::steady_clock::now() + ConnectTime;
    while (!pointer->Ready()) {
        if (!pointer->HandleEvents()) {
            reason = "the desktop's input server ended the connection before giving a pointer";
            return nullptr;
        }
        if (pointer->Ready())
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd watched{ei_get_fd(context), POLLIN, 0};
        if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            reason = "the desktop's input server gave no absolute pointer with buttons";
            return nullptr;
        }
        ei_dispatch(context);
    }
    pointer->readable_ = std::make_unique<QSocketNotifier>(ei_get_fd(context), QSocketNotifier::Read);
    QObject::connect(pointer->readable_.get(), &QSocketNotifier::activated, pointer->readable_.get(),
                     [raw = pointer.get()] { raw->Dispatch(); });
    return pointer;
}

bool EisPointer::Ready() const
{
    return absolute_ != nullptr && buttons_ != nullptr && absoluteResumed_ && buttonsResumed_ && !desk_.monitors.empty();
}

void EisPointer::Dispatch()
{
    if (ended_)
        return;
    ei_dispatch(ei_);
    if (!HandleEvents())
        Lose(EndedLine);
}

bool EisPointer::HandleEvents()
{
    while (ei_event* event = ei_get_event(ei_)) {
        ei_device* device = ei_event_get_device(event);
        switch (ei_event_get_type(event)) {
        case EI_EVENT_SEAT_ADDED:
            ei_seat_bind_capabilities(ei_event_get_seat(event), EI_DEVICE_CAP_POINTER_ABSOLUTE, EI_DEVICE_CAP_BUTTON, nullptr);
            break;
        case EI_EVENT_DEVICE_ADDED:
            if (absolute_ == nullptr && ei_device_has_capability(device, EI_DEVICE_CAP_POINTER_ABSOLUTE)) {
                absolute_ = ei_device_ref(device);
                desk_ = {};
                for (size_t i = 0; ei_region* region = ei_device_get_region(device, i); ++i)
                    desk_.monitors.push_back({static_cast<int>(ei_region_get_x(region)), static_cast<int>(ei_region_get_y(region)),
                                              static_cast<int>(ei_region_get_width(region)), static_cast<int>(ei_region_get_height(region))});
                // X and Y count from the output a Wayland client counts from.
                if (const int primary = PrimaryOutputIndex(desk_.monitors); primary >= 0)
                    desk_.primary = desk_.monitors[static_cast<size_t>(primary)];
                else
                    desk_.monitors.clear();
            }
            if (buttons_ == nullptr && ei_device_has_capability(device, EI_DEVICE_CAP_BUTTON))
                buttons_ = device == absolute_ ? absolute_ : ei_device_ref(device);
            break;
        case EI_EVENT_DEVICE_RESUMED:
            if (device == absolute_ || device == buttons_) {
                ei_device_start_emulating(device, ++sequence_);
                absoluteResumed_ = absoluteResumed_ || device == absolute_;
                buttonsResumed_ = buttonsResumed_ || device == buttons_;
            }
            break;
        case EI_EVENT_DEVICE_PAUSED:
            if (device == absolute_)
                absoluteResumed_ = false;
            if (device == buttons_)
                buttonsResumed_ = false;
            break;
        case EI_EVENT_DEVICE_REMOVED:
            if (device == absolute_ || device == buttons_)
                ended_ = true;
            break;
        case EI_EVENT_DISCONNECT:
            ended_ = true;
            break;
        default:
            break;
        }
        ei_event_unref(event);
    }
    return !ended_;
}

void EisPointer::Lose(const std::string& reason)
{
    if (readable_)
        readable_->setEnabled(false);
    ended_ = true;
    if (lost_) {
        LostHandler handler = std::move(lost_);
        lost_ = nullptr;
        handler(reason);
    }
}

bool EisPointer::CanSend(bool resumed)
{
    if (!ended_ && resumed)
        return true;
    Lose(ended_ ? EndedLine : PausedLine);
    return false;
}

void EisPointer::Frame(ei_device* device)
{
    ei_device_frame(device, ei_now(ei_));
}

bool EisPointer::MoveTo(int x, int y)
{
    if (!CanSend(absoluteResumed_))
        return false;
    ei_device_pointer_motion_absolute(absolute_, x, y);
    Frame(absolute_);
    return true;
}

bool EisPointer::Button(std::uint32_t code, bool press)
{
    if (!CanSend(buttonsResumed_))
        return false;
    ei_device_button_button(buttons_, code, press);
    Frame(buttons_);
    return true;
}
