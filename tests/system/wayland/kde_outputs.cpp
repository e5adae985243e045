// Changes KWin's outputs during a session, as Plasma's display settings do,
// through KDE's output-management protocol: the tests move, scale, switch
// off and on its virtual outputs under a running program. All changes given
// are applied together, as one configuration.
//
//   kde_outputs list
//       one line per output: NAME X Y WIDTH HEIGHT SCALE on|off (the mode's
//       size in device pixels, the place in logical ones)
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
    enum { Waiting, Applied, Failed } result = Waiting;
};

template <typename... Args>
void IgnoreEvent(void*, Args...)
{
}

void ModeSize(void* data, kde_output_device_mode_v2* mode, int32_t width, int32_t height)
{
    auto& session = *static_cast<Session*>(data);
    session.modes[mode].width = width;
    session.modes[mode].height = height;
}

const kde_output_device_mode_v2_listener ModeListener = {
    ModeSize,
    IgnoreEvent<kde_output_device_mode_v2*, int32_t>,
    IgnoreEvent<kde_output_device_mode_v2*>,
    IgnoreEvent<kde_output_device_mode_v2*>,
};

Session* TheSession = nullptr;

Device& DeviceOf(void* data)
{
    return *static_cast<Device*>(data);
}

void Geometry(void* data, kde_output_device_v2*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
              const char*, int32_t)
{
    DeviceOf(data).x = x;
    DeviceOf(data).y = y;
}

void CurrentMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* mode)
{
    DeviceOf(data).current = mode;
}

void NewMode(void*, kde_output_device_v2*, kde_output_device_mode_v2* mode)
{
    TheSession->modes[mode].mode = mode;
    kde_output_device_mode_v2_add_listener(mode, &ModeListener, TheSession);
}

void Scale(void* data, kde_output_device_v2*, wl_fixed_t factor)
{
    DeviceOf(data).scale = wl_fixed_to_double(factor);
}

void Enabled(void* data, kde_output_device_v2*, int32_t enabled)
{
    DeviceOf(data).enabled = enabled != 0;
}

void Name(void* data, kde_output_device_v2*, const char* name)
{
    DeviceOf(data).name = name;
}

// Filled in by name over a zeroed listener: later protocol versions add
// events (Debian 13's has ten more), which the version bound here (2) never
// sends, and the same source builds against either.
kde_output_device_v2_listener MakeDeviceListener()
{
    kde_output_device_v2_listener listener{};
    listener.geometry = Geometry;
    listener.current_mode = CurrentMode;
    listener.mode = NewMode;
    listener.done = IgnoreEvent<kde_output_device_v2*>;
    listener.scale = Scale;
    listener.edid = IgnoreEvent<kde_output_device_v2*, const char*>;
    listener.enabled = Enabled;
    listener.uuid = IgnoreEvent<kde_output_device_v2*, const char*>;
    listener.serial_number = IgnoreEvent<kde_output_device_v2*, const char*>;
    listener.eisa_id = IgnoreEvent<kde_output_device_v2*, const char*>;
    listener.capabilities = IgnoreEvent<kde_output_device_v2*, uint32_t>;
    listener.overscan = IgnoreEvent<kde_output_device_v2*, uint32_t>;
    listener.vrr_policy = IgnoreEvent<kde_output_device_v2*, uint32_t>;
    listener.rgb_range = IgnoreEvent<kde_output_device_v2*, uint32_t>;
    listener.name = Name;
    return listener;
}
const kde_output_device_v2_listener DeviceListener = MakeDeviceListener();

void Global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t version)
{
    auto& session = *static_cast<Session*>(data);
    // Bound at the versions this tool was written against: a newer KWin
    // sends nothing beyond them.
    if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
        auto device = std::make_unique<Device>();
        device->device = static_cast<kde_output_device_v2*>(
            wl_registry_bind(registry, id, &kde_output_device_v2_interface, std::min(version, 2u)));
        kde_output_device_v2_add_listener(device->device, &DeviceListener, device.get());
        session.devices.push_back(std::move(device));
    } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
        session.management = static_cast<kde_output_management_v2*>(
            wl_registry_bind(registry, id, &kde_output_management_v2_interface, std::min(version, 3u)));
    }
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
    TheSession = &session;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &session);
    // The globals, then each device's state, then its modes' sizes.
    for (int i = 0; i < 3; ++i)
        wl_display_roundtrip(display);
    if (session.management == nullptr || session.devices.empty()) {
        std::fprintf(stderr, "kde_outputs: the compositor offers no KDE output management\n");
        return 2;
    }

    if (std::strcmp(argv[1], "list") == 0) {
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
