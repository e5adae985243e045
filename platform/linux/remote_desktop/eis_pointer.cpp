#include "platform/linux/remote_desktop/eis_pointer.h"

#include <libei.h>

#include <cmath>

#include "platform/linux/linux_desk_layout.h"
#include "platform/linux/linux_program_name.h"

namespace {

// The server answers at once; the events meanwhile wait as for a new
// session, as long as they may there.
constexpr int ConnectMilliseconds = SessionRenewalMilliseconds;
// A device paused, or removed and given again (a server may replace it with
// new regions: they are fixed for a device's life), that cannot send after
// this long is taken for withdrawn (the events wait meanwhile, well within
// SessionRenewalMilliseconds).
constexpr int ReplaceMilliseconds = 2000;

const char* const EndedLine = "the desktop ended the input connection (libei); press Stat to ask it again";

} // namespace

EisPointer::EisPointer(ei* context) : ei_(context)
{
    wait_.setSingleShot(true);
    QObject::connect(&wait_, &QTimer::timeout, &wait_, [this] {
        Lose(served_ ? "the desktop withdrew the pointer of the input connection (libei) for over " +
                           std::to_string(ReplaceMilliseconds / 1000) + " s; the clicks meanwhile were not sent; press Stat to ask it again"
                     : "the desktop's input server (libei) gave no absolute pointer with buttons within " +
                           std::to_string(ConnectMilliseconds / 1000) + " s; the clicks meanwhile were not sent");
    });
}

EisPointer::~EisPointer()
{
    readable_.reset();
    Release(absolute_);
    Release(buttons_);
    if (seat_ != nullptr)
        ei_seat_unref(seat_);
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
    ei_configure_name(context, LinuxProgramName);
    if (const int error = ei_setup_backend_fd(context, fd); error < 0) {
        reason = "the desktop's input server refused the connection (libei error " + std::to_string(-error) + ")";
        return nullptr;
    }
    pointer->readable_ = std::make_unique<QSocketNotifier>(ei_get_fd(context), QSocketNotifier::Read);
    QObject::connect(pointer->readable_.get(), &QSocketNotifier::activated, pointer->readable_.get(),
                     [raw = pointer.get()] { raw->Dispatch(); });
    pointer->wait_.start(ConnectMilliseconds);
    return pointer;
}

bool EisPointer::Ready() const
{
    return absolute_ != nullptr && buttons_ != nullptr && absoluteResumed_ && buttonsResumed_ && !desk_.monitors.empty();
}

bool EisPointer::Serves()
{
    Dispatch();
    return !ended_ && Ready();
}

void EisPointer::Replacing()
{
    replacing_ = true;
    wait_.stop();
}

void EisPointer::Dispatch()
{
    if (ended_)
        return;
    ei_dispatch(ei_);
    if (!HandleEvents())
        return Lose(served_ ? EndedLine : "the desktop's input server (libei) ended the connection before giving a pointer");
    Follow();
    if (!replacing_ && Withdrawn() && withdrawn_)
        withdrawn_();
}

void EisPointer::Follow()
{
    const bool ready = Ready();
    if (replacing_ || ready == serving_)
        return;
    serving_ = ready;
    if (ready) {
        served_ = true;
        wait_.stop();
        if (ready_)
            ready_();
        return;
    }
    wait_.start(ReplaceMilliseconds);
    if (paused_)
        paused_();
}

void EisPointer::ReadRegions(ei_device* device)
{
    desk_ = {};
    regions_.clear();
    for (size_t i = 0; ei_region* region = ei_device_get_region(device, i); ++i) {
        // Mutter (48) gives a region its monitor's logical corner but the
        // size of its stream in physical pixels, and reads a point in it as
        // that many physical pixels from the corner: on a monitor at scale 2,
        // the region is twice its logical size.
        const double scale = ei_region_get_physical_scale(region) > 0 ? ei_region_get_physical_scale(region) : 1.0;
        const MonitorRect monitor{static_cast<int>(ei_region_get_x(region)), static_cast<int>(ei_region_get_y(region)),
                                  static_cast<int>(std::lround(ei_region_get_width(region) / scale)),
                                  static_cast<int>(std::lround(ei_region_get_height(region) / scale))};
        desk_.monitors.push_back(monitor);
        regions_.push_back({monitor, scale});
    }
    // X and Y count from the output a Wayland client counts from.
    if (const int primary = PrimaryOutputIndex(desk_.monitors); primary >= 0)
        desk_.primary = desk_.monitors[static_cast<size_t>(primary)];
    else
        desk_.monitors.clear();
}

void EisPointer::Release(ei_device* device)
{
    if (device == nullptr)
        return;
    if (device == absolute_) {
        absolute_ = nullptr;
        absoluteResumed_ = false;
    }
    if (device == buttons_) {
        buttons_ = nullptr;
        buttonsResumed_ = false;
    }
    ei_device_unref(device);
}

bool EisPointer::HandleEvents()
{
    while (ei_event* event = ei_get_event(ei_)) {
        ei_device* device = ei_event_get_device(event);
        switch (ei_event_get_type(event)) {
        case EI_EVENT_SEAT_ADDED:
            if (seat_ == nullptr) {
                seat_ = ei_seat_ref(ei_event_get_seat(event));
                ei_seat_bind_capabilities(seat_, EI_DEVICE_CAP_POINTER_ABSOLUTE, EI_DEVICE_CAP_BUTTON, nullptr);
            }
            break;
        case EI_EVENT_SEAT_REMOVED:
            if (ei_event_get_seat(event) == seat_)
                ended_ = true;
            break;
        case EI_EVENT_DEVICE_ADDED:
            if (absolute_ == nullptr && ei_device_has_capability(device, EI_DEVICE_CAP_POINTER_ABSOLUTE)) {
                absolute_ = ei_device_ref(device);
                ReadRegions(device);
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
        // A device goes with its seat or the connection, or alone when the
        // monitors change: its regions are fixed for its life.
        case EI_EVENT_DEVICE_REMOVED:
            if (device == absolute_ || device == buttons_)
                Release(device);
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
    wait_.stop();
    ended_ = true;
    if (lost_) {
        LostHandler handler = std::move(lost_);
        lost_ = nullptr;
        handler(reason);
    }
}

void EisPointer::Frame(ei_device* device)
{
    ei_device_frame(device, ei_now(ei_));
}

bool EisPointer::MoveTo(const PointerTarget& target)
{
    const int x = target.x;
    const int y = target.y;
    if (ended_ || !Ready())
        return false;
    // The point is sent in the physical pixels of the region it lies in.
    double sentX = x;
    double sentY = y;
    for (const Region& region : regions_) {
        const MonitorRect& r = region.logical;
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
            sentX = r.x + (x - r.x) * region.scale;
            sentY = r.y + (y - r.y) * region.scale;
            break;
        }
    }
    ei_device_pointer_motion_absolute(absolute_, sentX, sentY);
    Frame(absolute_);
    return true;
}

bool EisPointer::Button(std::uint32_t code, bool press)
{
    if (ended_ || !Ready())
        return false;
    ei_device_button_button(buttons_, code, press);
    Frame(buttons_);
    return true;
}

const bool EisPointerBuilt = true;

std::unique_ptr<PortalPointer> OpenEisPointer(int fd, EisEvents events, std::string& reason)
{
    std::unique_ptr<EisPointer> pointer = EisPointer::Connect(fd, reason);
    if (pointer == nullptr)
        return nullptr;
    pointer->OnLost(std::move(events.lost));
    pointer->OnWithdrawn(std::move(events.withdrawn));
    pointer->OnReady(std::move(events.ready));
    pointer->OnPaused(std::move(events.paused));
    return pointer;
}
