#!/usr/bin/env bash
# Project1 through the real desktop portal with GNOME's own back end on
# headless Mutter (the dialog granted by keystrokes) while GNOME's monitors
# change under the running program: a second monitor is switched on right of
# the shared one while a click run goes on, then moved left of it (the
# shared one moves off the origin), the shared one is scaled, and the
# second one is switched off again. After each change a typed point lands
# where it would for a program started on that layout (X and Y count from the
# shared monitor's corner), corners too, and a click run clicks there at its
# rate; nothing tells the user of a loss. A build with libei goes through the
# compositor's input server, whose pointer Mutter withdraws when a monitor
# moves (and keeps, with regions no longer true, when one is only scaled):
# the program then starts a new session through the kept grant, with no
# dialog. So does a build without libei, whose Notify calls' stream takes no
# more events once the monitors change.
#   portal_layout_change_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
log=$SYSTEM_TEST_TMP/pointer.log
program_bus=$SYSTEM_TEST_TMP/program-bus
primary="Meta-0 1920x1080@60.000" other="Meta-1 1280x1024@60.000"

use_own_runtime_dir
MUTTER_MORE_MONITORS=1280x1024 start_gnome_desktop
# The dialog offers the one monitor there is; the other comes later.
change_monitors "0 0 1.0 true $primary"
# GNOME's display settings are in sight, as for a program outside a sandbox:
# a monitor only scaled is told there alone.
start_portal_proxy PROXY "$program_bus" --talk=org.freedesktop.portal.Desktop --talk=org.gnome.Mutter.DisplayConfig
start_native_window "$build/wayland_click_target" "$log" --maximized
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window is $NATIVE_SIZE, want one filling the monitor"

start_portal_program_until_dialog GRANTED "$program_bus"
grant_dialog GRANTED
wait_settled "$window" || fail "the program's window did not settle"
click_control "$window" CheckBox1

# What a missed landing is told with.
landing_context() {
    echo "monitors: $(current_monitors); the native window's size: $(grep '^ready' "$log" | tail -1); the portal's back end was asked to start $(grep -c 'member=Start' "$PORTAL_ASKED") sessions; the program said: $(cat "$SYSTEM_TEST_TMP/GRANTED.err")"
}

# After a change: no box, the points land, then a click run at RUN_X RUN_Y.
expect_layout() { # WHEN RUN_X RUN_Y X Y WX WY [X Y WX WY]...
    local when=$1 run_x=$2 run_y=$3 box
    shift 3
    ! box=$(wait_window Project1 1) || fail "$when: a message box came: $(box_text "$box")"
    while [ $# -gt 0 ]; do
        expect_landing "$1" "$2" "$log" "$3" "$4" "$when"
        shift 4
    done
    # The run turns the position test off; it is turned on again after.
    click_run_at "$window" "$log" "$run_x" "$run_y"
    echo "$when: $RUN_PRESSES clicks at ($run_x $run_y)"
    click_control "$window" CheckBox1
}

expect_layout "at start" 500 550 437 611 437 611 1919 1079 1919 1079
# The other monitor is switched on right of the shared one while a click run
# goes on at (400, 250) of the shared one, which stays where it is: the
# run's clicks, which go where the pointer stands, stay there.
click_run_at "$window" "$log" 400 250 400 250 change_monitors "0 0 1.0 true $primary,1920 0 1.0 false $other"
echo "another monitor right of the shared one: a run at (400, 250) clicked on through it, $RUN_PRESSES clicks"
click_control "$window" CheckBox1
change_monitors "1280 0 1.0 true $primary,0 0 1.0 false $other"
expect_layout "another monitor left of the shared one" 700 300 \
    300 400 300 400 0 0 0 0 1919 1079 1919 1079 -100 50 0 50
# The portal's Notify calls take a point in the stream's own pixels, and
# the portal tells the stream's size, not its scale, which the program reads
# from GNOME's display settings.
if portal_reaches_scaled_monitor "$build"; then
    change_monitors "1280 0 2.0 true $primary,0 0 1.0 false $other"
    expect_layout "the shared monitor scaled" 400 250 959 539 959 539 600 300 600 300
else
    echo "the shared monitor scaled: not tried, the Notify calls reach a quarter of it where the layout counts in logical pixels"
fi
# The native window keeps its size from the scaled monitor, 960 by 540,
# where it was scaled.
expect_layout "the other monitor off" 800 300 959 0 959 0 123 456 123 456
kill -0 "$SPAWNED_GRANTED" 2>/dev/null || fail "the program ended: $(cat "$SYSTEM_TEST_TMP/GRANTED.err")"
[ ! -s "$SYSTEM_TEST_TMP/GRANTED.err" ] || fail "the program said: $(cat "$SYSTEM_TEST_TMP/GRANTED.err")"
echo "PASS: through the portal$(build_has_libei "$build" && echo " and libei"), each change of GNOME's monitors was followed: points exact, corners too, and the runs clicked"
