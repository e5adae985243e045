// A build without libei (Debian 12 has none): the portal's Notify calls
// carry the pointer, and ConnectToEIS is not asked for.
#include "platform/linux/remote_desktop/portal_input.h"

#include <unistd.h>

const bool EisPointerBuilt = false;

std::unique_ptr<PortalPointer> OpenEisPointer(int fd, EisEvents, std::string& reason)
{
    close(fd);
    reason = "this build has no libei";
    return nullptr;
}
