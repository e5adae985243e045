#!/usr/bin/env bash
# Project1 on a Wayland session that gives it no way to inject input says
# in one line what stood in the way and ends with a non-zero status before
# any window appears (XTest is not tried there: it would reach XWayland's
# windows only). One table per session the cases need: KWin and its desktop
# entry; no compositor where WAYLAND_DISPLAY points; GNOME's Mutter reached
# over a session bus that does not answer, one without its service, and one
# whose portal offers no remote control.
#   program_startup_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1

# Each line of the table on stdin: a description, the pattern the program's
# line must match, and the environment it runs with, separated by "|".
expect_lines() {
    local what pattern environment
    while IFS='|' read -r what pattern environment; do
        [ -n "$what" ] || continue
        # shellcheck disable=SC2086
        run_program $environment </dev/null
        expect_refusal "$what" "$pattern"
    done
}

# KWin reads desktop entries from XDG_DATA_DIRS; the program looks there and
# in XDG_DATA_HOME, which the cases set to folders of their own.
entries=$SYSTEM_TEST_TMP/entries
mkdir -p "$entries/none/applications" "$entries/no-line/applications" "$entries/other/applications"
printf '%s\n' '[Desktop Entry]' Type=Application Name=Project1 "Exec=$build/Project1" \
    >"$entries/no-line/applications/Project1.desktop"
printf '%s\n' '[Desktop Entry]' Type=Application Name=Project1 Exec=/usr/bin/Project1 X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input \
    >"$entries/other/applications/Project1.desktop"
start_compositor kwin 1920x1080
expect_lines <<TABLE
KWin, no desktop entry|^Project1: .*desktop entry.*put a file $entries/none/applications/Project1.desktop .*Exec=$build/Project1 .*X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input|XDG_DATA_HOME=$entries/none XDG_DATA_DIRS=$entries/none
KWin, an entry without the fake-input line|^Project1: .*the entry $entries/no-line/applications/Project1.desktop does not: add the line X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input|XDG_DATA_HOME=$entries/no-line XDG_DATA_DIRS=$entries/none
KWin, an entry of this name for another program|^Project1: .*the entry $entries/other/applications/Project1.desktop names Exec=/usr/bin/Project1, not this program: make it Exec=$build/Project1|XDG_DATA_HOME=$entries/other XDG_DATA_DIRS=$entries/none
TABLE

# No compositor at WAYLAND_DISPLAY, with KWin's X display still at hand:
# what lies where the socket should be. A socket that nobody listens on any
# more is what a compositor that ended leaves behind.
touch "$SYSTEM_TEST_TMP/plain-file"
# perl-base is on every Debian system.
perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Type => SOCK_STREAM(), Local => $ARGV[0], Listen => 1) or die "$!\n"' \
    "$SYSTEM_TEST_TMP/dead-socket" || fail "cannot make a socket to leave behind"
expect_lines <<TABLE
no socket at the path|^Project1: cannot connect to the Wayland display "$SYSTEM_TEST_TMP/no-compositor": there is no socket at $SYSTEM_TEST_TMP/no-compositor|WAYLAND_DISPLAY=$SYSTEM_TEST_TMP/no-compositor
no socket, no X display either|^Project1: cannot connect to the Wayland display "$SYSTEM_TEST_TMP/no-compositor": there is no socket|-u DISPLAY WAYLAND_DISPLAY=$SYSTEM_TEST_TMP/no-compositor
a file that is not a socket|^Project1: cannot connect to the Wayland display "$SYSTEM_TEST_TMP/plain-file": $SYSTEM_TEST_TMP/plain-file is not a socket|WAYLAND_DISPLAY=$SYSTEM_TEST_TMP/plain-file
a socket nobody listens on|^Project1: cannot connect to the Wayland display "$SYSTEM_TEST_TMP/dead-socket": nothing listens on $SYSTEM_TEST_TMP/dead-socket|WAYLAND_DISPLAY=$SYSTEM_TEST_TMP/dead-socket
no XDG_RUNTIME_DIR|^Project1: cannot connect to the Wayland display "wayland-0": XDG_RUNTIME_DIR is not set|-u XDG_RUNTIME_DIR WAYLAND_DISPLAY=wayland-0
TABLE
stop_compositor

# GNOME: Mutter's service lives on Mutter's own bus; the program is given
# others.
start_compositor mutter 1920x1080
mutter_bus=$DBUS_SESSION_BUS_ADDRESS
start_session_bus bare
bare_bus=$DBUS_SESSION_BUS_ADDRESS
export DBUS_SESSION_BUS_ADDRESS=$mutter_bus
expect_lines <<TABLE
a session bus that does not answer|^Project1: the D-Bus session bus at "unix:path=$SYSTEM_TEST_TMP/no-bus" does not answer|DBUS_SESSION_BUS_ADDRESS=unix:path=$SYSTEM_TEST_TMP/no-bus
a session bus with neither service|^Project1: the Wayland compositor at "$WAYLAND_DISPLAY" offers no way to inject mouse input: it would need .*org.gnome.Mutter.RemoteDesktop|DBUS_SESSION_BUS_ADDRESS=$bare_bus
TABLE
# A portal with no backend for this desktop offers no remote control.
mkdir -p "$SYSTEM_TEST_TMP/no-portals"
DBUS_SESSION_BUS_ADDRESS=$bare_bus XDG_DESKTOP_PORTAL_DIR=$SYSTEM_TEST_TMP/no-portals XDG_CURRENT_DESKTOP=none \
    spawn PORTAL "${DESKTOP_RUN[@]}" /usr/libexec/xdg-desktop-portal 2>"$SYSTEM_TEST_TMP/portal.log"
follow_into_desktop PORTAL "$SYSTEM_TEST_TMP/portal.log"
DBUS_SESSION_BUS_ADDRESS=$bare_bus wait_for 20 bus_has_name org.freedesktop.portal.Desktop ||
    fail "xdg-desktop-portal did not start: $(tail -3 "$SYSTEM_TEST_TMP/portal.log")"
expect_lines <<TABLE
a portal without remote control|^Project1: the desktop portal on the session bus offers no remote control \(org.freedesktop.portal.RemoteDesktop\)|DBUS_SESSION_BUS_ADDRESS=$bare_bus
TABLE
stop_compositor

echo "PASS: every start-up refusal names its cause in one line, before any window"
