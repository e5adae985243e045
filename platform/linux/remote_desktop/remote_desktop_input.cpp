#include "platform/linux/remote_desktop/remote_desktop_input.h"

#include "platform/linux/remote_desktop/mutter_input.h"
#include "platform/linux/remote_desktop/portal_input.h"

std::unique_ptr<InputServices> OpenRemoteDesktopInputServices(std::string& reason)
{
    std::string mutterReason;
    if (auto mutter = OpenMutterInputServices(mutterReason))
        return mutter;
    PortalRefusal refusal = PortalRefusal::None;
    std::string portalReason;
    if (auto portal = OpenPortalInputServices(portalReason, refusal))
        return portal;
    // With neither on the bus this way does not apply to the session; a
    // service that is there but failed, or a refusal, is the reason.
    reason = refusal != PortalRefusal::Unavailable ? portalReason : mutterReason;
    return nullptr;
}
