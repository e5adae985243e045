#include "platform/linux/linux_input.h"

#include <cstdlib>
#include <string_view>

#include "platform/linux/remote_desktop/remote_desktop_input.h"
#include "platform/linux/wayland/wayland_input.h"
#include "platform/linux/x11/x11_input.h"

namespace {

// Tried in this order on a Wayland session.
constexpr InputWay WaylandWays[] = {
    {OpenWlrVirtualPointerInputServices, "zwlr_virtual_pointer_manager_v1 (sway and other wlroots compositors)"},
    {OpenKdeFakeInputServices, "org_kde_kwin_fake_input (KDE Plasma)"},
    {OpenRemoteDesktopInputServices, "org.gnome.Mutter.RemoteDesktop (GNOME) or the org.freedesktop.portal.Desktop portal"},
};

} // namespace

std::unique_ptr<InputServices> OpenFirstInputWay(std::span<const InputWay> ways, const std::string& session, std::string& reason)
{
    std::string first;
    std::string needs;
    for (const InputWay& way : ways) {
        std::string why;
        if (auto services = way.open(why)) {
            reason.clear();
            return services;
        }
        if (first.empty())
            first = why;
        needs += (needs.empty() ? "" : " or ") + std::string(way.needs);
    }
    reason = !first.empty() ? first : session + " offers no way to inject mouse input: it would need " + needs + "; log in to such a desktop or to an X11 session";
    return nullptr;
}

std::unique_ptr<InputServices> OpenLinuxInputServices(std::string& reason)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0')
        return OpenFirstInputWay(WaylandWays, "the Wayland compositor at \"" + std::string(wayland) + "\"", reason);
    return OpenX11InputServices(reason);
}

bool WindowSystemAnswers(std::string& reason)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view name = platform != nullptr ? platform : "";
    if (name.starts_with("wayland"))
        return WaylandDisplayAnswers(reason);
    if (name.starts_with("xcb"))
        return X11DisplayAnswers(reason);
    return true;
}
