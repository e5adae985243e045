// Drives the mouse module over one remote-desktop service, as the program
// does, one session for the whole command line:
//
//   remote_desktop_probe mutter|portal STEP...
//     size            prints the primary screen's size as "W H"
//     move X Y        the program's move (ProbeMove)
//     click CODE      MouseButtonDown(CODE), MouseButtonUp(CODE); CODE left,
//                     right, middle or a number
//     wait MS         a pause, so that the compositor catches up; the Qt
//                     loop runs meanwhile
//
// Where the pointer went is seen by a window under it, not here: these
// services cannot read the pointer back. Exits 1 with the service's one-line
// reason when the session cannot be had.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "input/SIMouseKeyboard.h"
#include "platform/linux/remote_desktop/mutter_input.h"
#include "platform/linux/remote_desktop/portal_input.h"
#include "tests/system/await_way.h"
#include "tests/system/probe_commands.h"

namespace {

std::unique_ptr<InputServices> Open(const std::string& which, std::string& reason)
{
    std::unique_ptr<PointerWay> way;
    if (which == "mutter")
        way = AwaitWay(StartMutterPointerWay, reason);
    else if (which == "portal")
        way = AwaitWay(StartPortalPointerWay, reason);
    else
        reason = "unknown service '" + which + "' (want mutter or portal)";
    return way ? std::make_unique<LinuxPointerInput>(std::move(way)) : nullptr;
}

bool Run(InputServices& services, int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        const std::string step = argv[i];
        long long a = 0;
        long long b = 0;
        if (step == "size") {
            const ScreenSize size = services.GetPrimaryScreenSize();
            std::printf("%d %d\n", size.width, size.height);
            std::fflush(stdout);
        } else if (step == "move" && i + 2 < argc && ParseProbeNumber(argv[i + 1], INT32_MIN, INT32_MAX, a) &&
                   ParseProbeNumber(argv[i + 2], INT32_MIN, INT32_MAX, b)) {
            ProbeMove(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
            i += 2;
        } else if (step == "click" && i + 1 < argc && ProbeClicks("remote_desktop_probe", 1, argv + i + 1)) {
            i += 1;
        } else if (step == "wait" && i + 1 < argc && ParseProbeNumber(argv[i + 1], 0, 60000, a)) {
            // The program's loop runs meanwhile, as the window's would: the
            // bus's answers are read and what waits for them goes out.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < a)
                QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(a - waited.elapsed()));
            i += 1;
        } else {
            std::fprintf(stderr, "remote_desktop_probe: bad step '%s'\n", argv[i]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: remote_desktop_probe mutter|portal STEP...\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    std::string reason;
    const auto services = Open(argv[1], reason);
    if (!services) {
        std::fprintf(stderr, "remote_desktop_probe: %s\n", reason.empty() ? "the service is not on the session bus" : reason.c_str());
        return 1;
    }
    InitializeSIMouseKeyboard(*services);
    return Run(*services, argc - 2, argv + 2) ? 0 : 2;
}
