// GNOME's display settings as GetCurrentState tells them: the monitor a
// screen cast records, its scale and the pixels its stream takes, which on
// Mutter 50's logical layout are twice the size the stream tells at scale 2.
// The answers are built as Mutter sends them, on a bus connection that is
// never connected to anything.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/remote_desktop/session_bus.h"

namespace {

struct Mode {
    std::string id;
    int width;
    int height;
    bool current;
};

struct Monitor {
    std::string connector;
    std::vector<Mode> modes;
};

struct LogicalMonitor {
    int x;
    int y;
    double scale;
    std::uint32_t transform;
    bool primary;
    std::vector<std::string> connectors;
};

class CurrentState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
        ASSERT_GE(sd_bus_new(&bus_), 0);
        ASSERT_GE(sd_bus_set_fd(bus_, fds_[0], fds_[0]), 0);
        // Started, it makes messages; nothing is ever sent.
        ASSERT_GE(sd_bus_start(bus_), 0);
    }
    void TearDown() override
    {
        sd_bus_message_unref(message_);
        sd_bus_close_unref(bus_);
        close(fds_[1]);
    }

    // A GetCurrentState answer, read from its start, as Mutter 43 to 50 send
    // it: serial, monitors, logical monitors, properties.
    sd_bus_message* Answer(const std::vector<Monitor>& monitors, const std::vector<LogicalMonitor>& logical)
    {
        sd_bus_message* m = nullptr;
        EXPECT_GE(sd_bus_message_new_method_call(bus_, &m, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                                 "org.gnome.Mutter.DisplayConfig", "Fixture"),
                  0);
        sd_bus_message_append(m, "u", 7u);
        sd_bus_message_open_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})");
        for (const Monitor& monitor : monitors) {
            sd_bus_message_open_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}");
            sd_bus_message_append(m, "(ssss)", monitor.connector.c_str(), "MetaVendor", "MetaVirtualMonitor", "0x00");
            sd_bus_message_open_container(m, 'a', "(siiddada{sv})");
            for (const Mode& mode : monitor.modes) {
                sd_bus_message_open_container(m, 'r', "siiddada{sv}");
                sd_bus_message_append(m, "siidd", mode.id.c_str(), mode.width, mode.height, 60.0, 1.0);
                sd_bus_message_append(m, "ad", 2, 1.0, 2.0);
                if (mode.current)
                    sd_bus_message_append(m, "a{sv}", 2, "is-current", "b", 1, "is-preferred", "b", 1);
                else
                    sd_bus_message_append(m, "a{sv}", 1, "is-preferred", "b", 0);
                sd_bus_message_close_container(m);
            }
            sd_bus_message_close_container(m);
            sd_bus_message_append(m, "a{sv}", 1, "display-name", "s", "Virtual");
            sd_bus_message_close_container(m);
        }
        sd_bus_message_close_container(m);
        sd_bus_message_open_container(m, 'a', "(iiduba(ssss)a{sv})");
        for (const LogicalMonitor& monitor : logical) {
            sd_bus_message_open_container(m, 'r', "iiduba(ssss)a{sv}");
            sd_bus_message_append(m, "iidub", monitor.x, monitor.y, monitor.scale, monitor.transform, monitor.primary ? 1 : 0);
            sd_bus_message_open_container(m, 'a', "(ssss)");
            for (const std::string& connector : monitor.connectors)
                sd_bus_message_append(m, "(ssss)", connector.c_str(), "MetaVendor", "MetaVirtualMonitor", "0x00");
            sd_bus_message_close_container(m);
            sd_bus_message_append(m, "a{sv}", 0);
            sd_bus_message_close_container(m);
        }
        sd_bus_message_close_container(m);
        sd_bus_message_append(m, "a{sv}", 1, "layout-mode", "u", 1u);
        return Sealed(m);
    }

    sd_bus_message* Sealed(sd_bus_message* m)
    {
        EXPECT_GE(sd_bus_message_seal(m, 1, 0), 0);
        EXPECT_GE(sd_bus_message_rewind(m, 1), 0);
        message_ = m;
        return m;
    }

    sd_bus* bus_ = nullptr;
    sd_bus_message* message_ = nullptr;
    int fds_[2] = {-1, -1};
};

// Mutter 50's layout of the monitor-change test: the primary at scale 2
// right of a monitor at scale 1; each monitor lists modes it is not in
// beside its current one.
const std::vector<Monitor> TwoMonitors = {
    {"Meta-0", {{"1280x720@60", 1280, 720, false}, {"1920x1080@60", 1920, 1080, true}, {"1024x768@60", 1024, 768, false}}},
    {"Meta-1", {{"1280x1024@60", 1280, 1024, true}, {"1920x1080@60", 1920, 1080, false}}},
};
const std::vector<LogicalMonitor> PrimaryScaled = {
    {0, 0, 1.0, 0, false, {"Meta-1"}},
    {1280, 0, 2.0, 0, true, {"Meta-0"}},
};

TEST_F(CurrentState, TheMonitorAtTheStreamsPlaceInItsCurrentModesPixels)
{
    struct Case {
        std::optional<ScreenPoint> position;
        double scale;
        int width;
        int height;
    };
    const Case cases[] = {
        {ScreenPoint{1280, 0}, 2.0, 1920, 1080},
        {ScreenPoint{0, 0}, 1.0, 1280, 1024},
        // No place told: the primary monitor, which RecordMonitor("") records.
        {std::nullopt, 2.0, 1920, 1080},
    };
    for (const Case& c : cases) {
        std::optional<GnomeMonitor> monitor = ReadGnomeMonitor(Answer(TwoMonitors, PrimaryScaled), c.position);
        ASSERT_TRUE(monitor.has_value());
        EXPECT_EQ(monitor->scale, c.scale);
        EXPECT_EQ(monitor->pixels.width, c.width);
        EXPECT_EQ(monitor->pixels.height, c.height);
        sd_bus_message_unref(std::exchange(message_, nullptr));
    }
}

TEST_F(CurrentState, AMonitorTurnedAQuarterSwapsItsSides)
{
    struct Case {
        std::uint32_t transform;
        int width;
        int height;
    };
    // Normal, 90, 180, 270, flipped, flipped 90, flipped 180, flipped 270.
    const Case cases[] = {{0, 1920, 1080}, {1, 1080, 1920}, {2, 1920, 1080}, {3, 1080, 1920},
                          {4, 1920, 1080}, {5, 1080, 1920}, {6, 1920, 1080}, {7, 1080, 1920}};
    for (const Case& c : cases) {
        std::optional<GnomeMonitor> monitor =
            ReadGnomeMonitor(Answer({TwoMonitors[0]}, {{0, 0, 1.0, c.transform, true, {"Meta-0"}}}), std::nullopt);
        ASSERT_TRUE(monitor.has_value()) << "transform " << c.transform;
        EXPECT_EQ(monitor->pixels.width, c.width) << "transform " << c.transform;
        EXPECT_EQ(monitor->pixels.height, c.height) << "transform " << c.transform;
        sd_bus_message_unref(std::exchange(message_, nullptr));
    }
}

TEST_F(CurrentState, NoMonitorWhereNoneFits)
{
    // A place no logical monitor has.
    EXPECT_FALSE(ReadGnomeMonitor(Answer(TwoMonitors, PrimaryScaled), ScreenPoint{960, 0}).has_value());
    sd_bus_message_unref(std::exchange(message_, nullptr));
    // A logical monitor showing a monitor with no current mode.
    EXPECT_FALSE(ReadGnomeMonitor(Answer({{"Meta-0", {{"1920x1080@60", 1920, 1080, false}}}}, {{0, 0, 1.0, 0, true, {"Meta-0"}}}),
                                  std::nullopt)
                     .has_value());
    sd_bus_message_unref(std::exchange(message_, nullptr));
    // No primary and no place.
    EXPECT_FALSE(ReadGnomeMonitor(Answer(TwoMonitors, {{0, 0, 1.0, 0, false, {"Meta-1"}}}), std::nullopt).has_value());
    sd_bus_message_unref(std::exchange(message_, nullptr));
    // An answer of another shape.
    sd_bus_message* other = nullptr;
    ASSERT_GE(sd_bus_message_new_method_call(bus_, &other, "a.b", "/a", "a.b", "Other"), 0);
    sd_bus_message_append(other, "us", 7u, "no monitors");
    EXPECT_FALSE(ReadGnomeMonitor(Sealed(other), std::nullopt).has_value());
}

} // namespace
