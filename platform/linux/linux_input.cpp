#include "platform/linux/linux_input.h"

#include <cstdlib>
#include <string_view>

#include "platform/linux/linux_startup_lines.h"
#include "platform/linux/remote_desktop/mutter_input.h"
#include "platform/linux/remote_desktop/portal_input.h"
#include "platform/linux/wayland/wayland_input.h"
#include "platform/linux/x11/x11_input.h"

namespace {

// The desktop's own protocols first: they ask the user nothing. GNOME's
// remote-desktop service asks nothing either; the portal shows a dialog.
constexpr InputWay Ways[] = {
    {OpenX11PointerWay, nullptr, SessionKind::X11, "the XTEST extension"},
    {OpenWlrVirtualPointerWay, nullptr, SessionKind::Wayland, "zwlr_virtual_pointer_manager_v1 (sway and other wlroots compositors)"},
    {OpenKdeFakeInputWay, nullptr, SessionKind::Wayland, "org_kde_kwin_fake_input (KDE Plasma)"},
    {nullptr, StartMutterPointerWay, SessionKind::Wayland, "org.gnome.Mutter.RemoteDesktop (GNOME)"},
    {nullptr, StartPortalPointerWay, SessionKind::Wayland, "the org.freedesktop.portal.Desktop portal's remote control"},
};

// Tries the ways in turn; one that waits for the desktop is waited for
// before the next is tried.
class FirstWayOpening final : public WayOpening {
public:
    FirstWayOpening(std::span<const InputWay> ways, SessionKind session, std::string sessionName, WayOpened opened)
        : ways_(ways), session_(session), sessionName_(std::move(sessionName)), opened_(std::move(opened))
    {
    }

    // Every act ends with a try or with the answer: the caller may end
    // this opening when it is told.
    void TryFrom(std::size_t next)
    {
        for (; next < ways_.size(); ++next) {
            const InputWay& way = ways_[next];
            if (way.session != session_)
                continue;
            if (way.start != nullptr) {
                waiting_ = way.start([this, next](std::unique_ptr<PointerWay> way, const std::string& why) {
                    Answered(ways_[next], std::move(way), why, next + 1);
                });
                return;
            }
            std::string why;
            std::unique_ptr<PointerWay> opened = way.open(why);
            if (opened != nullptr)
                return Tell(std::move(opened), {});
            Passed(way, why);
        }
        Tell(nullptr, !first_.empty() ? first_ : NoWayLine(sessionName_, needs_));
    }

    bool Told() const { return told_; }

private:
    void Answered(const InputWay& way, std::unique_ptr<PointerWay> opened, const std::string& why, std::size_t next)
    {
        // The way's own opening tells this as its last act.
        const std::unique_ptr<WayOpening> ended = std::move(waiting_);
        if (opened != nullptr)
            return Tell(std::move(opened), {});
        Passed(way, why);
        TryFrom(next);
    }

    void Passed(const InputWay& way, const std::string& why)
    {
        if (first_.empty())
            first_ = why;
        needs_ += (needs_.empty() ? "" : " or ") + std::string(way.needs);
    }

    void Tell(std::unique_ptr<PointerWay> way, const std::string& reason)
    {
        told_ = true;
        const WayOpened opened = opened_;
        opened(std::move(way), reason);
    }

    std::span<const InputWay> ways_;
    SessionKind session_;
    std::string sessionName_;
    WayOpened opened_;
    std::unique_ptr<WayOpening> waiting_;
    std::string first_;
    std::string needs_;
    bool told_ = false;
};

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

std::span<const InputWay> LinuxInputWays()
{
    return Ways;
}

std::unique_ptr<WayOpening> StartFirstInputWay(std::span<const InputWay> ways, SessionKind session, std::string sessionName,
                                               WayOpened opened)
{
    auto opening = std::make_unique<FirstWayOpening>(ways, session, std::move(sessionName), std::move(opened));
    opening->TryFrom(0);
    return opening->Told() ? nullptr : std::move(opening);
}

std::unique_ptr<WayOpening> StartLinuxInputWay(WayOpened opened)
{
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (!wayland.empty())
        return StartFirstInputWay(Ways, SessionKind::Wayland, "the Wayland compositor at \"" + wayland + "\"", std::move(opened));
    return StartFirstInputWay(Ways, SessionKind::X11, "the X display \"" + Environment("DISPLAY") + "\"", std::move(opened));
}

bool WindowSystemAnswers(std::string& reason)
{
    // A Wayland session whose display cannot be reached is asked first,
    // whatever Qt's window goes through: its line names the cause, before
    // Qt adds lines of its own about the same session.
    if (!Environment("WAYLAND_DISPLAY").empty() && !WaylandDisplayAnswers(reason))
        return false;
    const std::string platform = Environment("QT_QPA_PLATFORM");
    const std::string_view name = platform;
    if (name.starts_with("wayland"))
        return WaylandDisplayAnswers(reason);
    if (name.starts_with("xcb"))
        return X11DisplayAnswers(reason);
    return true;
}
