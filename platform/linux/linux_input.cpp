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
    {OpenX11PointerWay, SessionKind::X11, "the XTEST extension"},
    {OpenWlrVirtualPointerWay, SessionKind::Wayland, "zwlr_virtual_pointer_manager_v1 (sway and other wlroots compositors)"},
    {OpenKdeFakeInputWay, SessionKind::Wayland, "org_kde_kwin_fake_input (KDE Plasma)"},
    {OpenMutterPointerWay, SessionKind::Wayland, "org.gnome.Mutter.RemoteDesktop (GNOME)"},
    {OpenPortalPointerWay, SessionKind::Wayland, "the org.freedesktop.portal.Desktop portal's remote control"},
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

std::unique_ptr<PointerWay> OpenFirstInputWay(std::span<const InputWay> ways, SessionKind session, const std::string& sessionName,
                                              std::string& reason)
{
    std::string first;
    std::string needs;
    for (const InputWay& way : ways) {
        if (way.session != session)
            continue;
        std::string why;
        if (auto opened = way.open(why)) {
            reason.clear();
            return opened;
        }
        if (first.empty())
            first = why;
        needs += (needs.empty() ? "" : " or ") + std::string(way.needs);
    }
    reason = !first.empty() ? first : NoWayLine(sessionName, needs);
    return nullptr;
}

std::unique_ptr<PointerWay> OpenLinuxInputWay(std::string& reason)
{
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (!wayland.empty())
        return OpenFirstInputWay(Ways, SessionKind::Wayland, "the Wayland compositor at \"" + wayland + "\"", reason);
    return OpenFirstInputWay(Ways, SessionKind::X11, "the X display \"" + Environment("DISPLAY") + "\"", reason);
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
