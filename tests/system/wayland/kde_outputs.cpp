// Changes KWin's outputs during a session, as Plasma's display settings do,
// through KDE's output-management protocol: the tests move, scale, switch
// off and on its virtual outputs under a running program. All changes given
// are applied together, as one configuration.
//
//   kde_outputs list
//       one line per output, by name: NAME X Y WIDTH HEIGHT SCALE on|off
//       (the mode's size in device pixels, the place in logical ones)
//   kde_outputs NAME position X Y | NAME scale S | NAME enable 0|1 ...
//       exits 0 once KWin has applied them, 1 when it refuses (with a line
//       on stderr), 2 on bad arguments or a compositor without the protocol.

#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace {

struct Mode {
    kde_output_device_mode_v2* mode = nullptr;
    int width = 0;
    int height = 0;
};

struct Device {
    kde_output_device_v2* device = nullptr;
    std::string name;
    int x = 0;
    int y = 0;
    double scale = 1;
    bool enabled = true;
    kde_output_device_mode_v2* current = nullptr;
};

struct Session {
    kde_output_management_v2* management = nullptr;
    std::vector<std::unique_ptr<Device>> devices;
    std::map<kde_output_device_mode_v2*, Mode> modes;
    // The devices' globals (their numeric names and versions), or the
    // registry that lists them.
    std::vector<std::pair<uint32_t, uint32_t>> deviceGlobals;
    std::pair<uint32_t, uint32_t> deviceRegistry{0, 0};
    enum { Waiting, Applied, Failed } result = Waiting;
};

template <typename... Args>
void IgnoreEvent(void*, Args...)
{
}

// A device's and a mode's events are taken by name (wl_proxy_add_dispatcher):
// later versions of the protocol add events, which the devices of KWin 6.7's
// registry (bound at version 21 or later) send and the ones read here
// ignore, so that the same source serves KWin 5.27 to 6.7.
int ModeEvent(const void*, void* target, uint32_t, const wl_message* message, wl_argument* args)
{
    auto& session = *static_cast<Session*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
    if (std::strcmp(message->name, "size") == 0) {
        Mode& mode = session.modes[static_cast<kde_output_device_mode_v2*>(target)];
        mode.width = args[0].i;
        mode.height = args[1].i;
    }
    return 0;
}

int DeviceEvent(const void* data, void* target, uint32_t, const wl_message* message, wl_argument* args)
{
    auto& session = *static_cast<Session*>(const_cast<void*>(data));
    auto& device = *static_cast<Device*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(target)));
    const char* name = message->name;
    if (std::strcmp(name, "geometry") == 0) {
        device.x = args[0].i;
        device.y = args[1].i;
    } else if (std::strcmp(name, "current_mode") == 0) {
        device.current = reinterpret_cast<kde_output_device_mode_v2*>(args[0].o);
    } else if (std::strcmp(name, "mode") == 0) {
        auto* mode = reinterpret_cast<kde_output_device_mode_v2*>(args[0].o);
        session.modes[mode].mode = mode;
        wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(mode), ModeEvent, nullptr, &session);
    } else if (std::strcmp(name, "scale") == 0) {
        device.scale = wl_fixed_to_double(args[0].f);
    } else if (std::strcmp(name, "enabled") == 0) {
        device.enabled = args[0].i != 0;
    } else if (std::strcmp(name, "name") == 0) {
        device.name = args[0].s;
    }
    return 0;
}

void AddDevice(Session& session, kde_output_device_v2* proxy)
{
    auto device = std::make_unique<Device>();
    device->device = proxy;
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(proxy), DeviceEvent, &session, device.get());
    session.devices.push_back(std::move(device));
}

// KWin 6.7 lists its devices through a registry instead of a global each.
void RegistryOutput(void* data, kde_output_device_registry_v2*, kde_output_device_v2* device)
{
    AddDevice(*static_cast<Session*>(data), device);
}

const kde_output_device_registry_v2_listener DeviceRegistryListener = {IgnoreEvent<kde_output_device_registry_v2*>,
                                                                       RegistryOutput};

void Global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t version)
{
    auto& session = *static_cast<Session*>(data);
    if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0)
        session.deviceGlobals.push_back({id, version});
    else if (std::strcmp(interface, kde_output_device_registry_v2_interface.name) == 0)
        session.deviceRegistry = {id, version};
    // Bound at the version this tool was written against: a newer KWin
    // sends nothing beyond it.
    else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0)
        session.management = static_cast<kde_output_management_v2*>(
            wl_registry_bind(registry, id, &kde_output_management_v2_interface, std::min(version, 3u)));
}

// The devices, through the registry where KWin has one (it takes a version
// of 21 or later), else each one's global.
void BindDevices(Session& session, wl_registry* registry)
{
    if (session.deviceRegistry.first != 0 && session.deviceRegistry.second >= 21) {
        auto* devices = static_cast<kde_output_device_registry_v2*>(
            wl_registry_bind(registry, session.deviceRegistry.first, &kde_output_device_registry_v2_interface,
                             std::min<uint32_t>(session.deviceRegistry.second, kde_output_device_registry_v2_interface.version)));
        kde_output_device_registry_v2_add_listener(devices, &DeviceRegistryListener, &session);
        return;
    }
    for (const auto& [id, version] : session.deviceGlobals)
        AddDevice(session, static_cast<kde_output_device_v2*>(
                               wl_registry_bind(registry, id, &kde_output_device_v2_interface, std::min(version, 2u))));
}

const wl_registry_listener RegistryListener = {Global, IgnoreEvent<wl_registry*, uint32_t>};

void Applied(void* data, kde_output_configuration_v2*)
{
    static_cast<Session*>(data)->result = Session::Applied;
}

void Failed(void* data, kde_output_configuration_v2*)
{
    static_cast<Session*>(data)->result = Session::Failed;
}

// The same: Debian 13's adds failure_reason, which version 3 never sends.
kde_output_configuration_v2_listener MakeConfigurationListener()
{
    kde_output_configuration_v2_listener listener{};
    listener.applied = Applied;
    listener.failed = Failed;
    return listener;
}
const kde_output_configuration_v2_listener ConfigurationListener = MakeConfigurationListener();

int Usage()
{
    std::fprintf(stderr, "usage: kde_outputs list | kde_outputs NAME position X Y | NAME scale S | NAME enable 0|1 ...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kde_outputs: no Wayland display\n");
        return 2;
    }
    Session session;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &session);
    wl_display_roundtrip(display);
    BindDevices(session, registry);
    // The devices (from the registry), each one's state, its modes' sizes.
    for (int i = 0; i < 3; ++i)
        wl_display_roundtrip(display);
    if (session.management == nullptr) {
        std::fprintf(stderr, "kde_outputs: the compositor offers no KDE output management\n");
        return 2;
    }
    if (session.devices.empty()) {
        std::fprintf(stderr, "kde_outputs: the compositor lists no KDE output devices\n");
        return 2;
    }

    if (std::strcmp(argv[1], "list") == 0) {
        // By name: KWin 6.7's registry lists them in no fixed order.
        std::sort(session.devices.begin(), session.devices.end(),
                  [](const std::unique_ptr<Device>& a, const std::unique_ptr<Device>& b) { return a->name < b->name; });
        for (const auto& device : session.devices) {
            const Mode& mode = session.modes[device->current];
            std::printf("%s %d %d %d %d %g %s\n", device->name.c_str(), device->x, device->y, mode.width, mode.height,
                        device->scale, device->enabled ? "on" : "off");
        }
        return 0;
    }

    kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(session.management);
    kde_output_configuration_v2_add_listener(configuration, &ConfigurationListener, &session);
    for (int i = 1; i < argc;) {
        if (i + 2 >= argc)
            return Usage();
        const std::string name = argv[i];
        const std::string change = argv[i + 1];
        kde_output_device_v2* device = nullptr;
        for (const auto& d : session.devices)
            if (d->name == name)
                device = d->device;
        if (device == nullptr) {
            std::fprintf(stderr, "kde_outputs: no output named %s\n", name.c_str());
            return 2;
        }
        if (change == "position" && i + 3 < argc) {
            kde_output_configuration_v2_position(configuration, device, std::atoi(argv[i + 2]), std::atoi(argv[i + 3]));
            i += 4;
        } else if (change == "scale") {
            kde_output_configuration_v2_scale(configuration, device, wl_fixed_from_double(std::atof(argv[i + 2])));
            i += 3;
        } else if (change == "enable") {
            kde_output_configuration_v2_enable(configuration, device, std::atoi(argv[i + 2]));
            i += 3;
        } else {
            return Usage();
        }
    }
    kde_output_configuration_v2_apply(configuration);
    while (session.result == Session::Waiting)
        if (wl_display_dispatch(display) < 0) {
            std::fprintf(stderr, "kde_outputs: the compositor went away\n");
            return 2;
        }
    if (session.result == Session::Failed) {
        std::fprintf(stderr, "kde_outputs: KWin refused the change\n");
        return 1;
    }
    wl_display_disconnect(display);
    return 0;
}
