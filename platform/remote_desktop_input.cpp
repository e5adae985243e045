/*
 * Opens input services through GNOME's remote-desktop service first, falls back to the desktop
 * portal, and returns whichever opens first.
 */
#include "platform/remote_desktop_input.h"

#include "platform/mutter_input.h"
#include "platform/portal_input.h"

std::unique_ptr<InputServices> OpenRemoteDesktopInputServices(std::string& reason)
{
    std::string mutterReason;
    if (auto mutter = OpenMutterInputServices(mutterReason))
        return mutter;
    PortalRefusal refusal = PortalRefusal::None;
    std::string portalReason;
    if (auto portal = OpenPortalInputServices(portalReason, refusal))
        return portal;
    // Both reasons are joined only when the portal is unavailable too; any other portal refusal is
    // reported alone.
    if (refusal == PortalRefusal::Unavailable)
        reason = mutterReason + ", and " + portalReason;
    else
        reason = portalReason;
    return nullptr;
}
