#!/usr/bin/env bash
# Project1 on GNOME (headless Mutter, two virtual monitors) while the
# monitors change under it, as GNOME's display settings change them
# (org.gnome.Mutter.DisplayConfig): the other monitor, right of the primary,
# is switched off while a click run goes on, then comes back left of the
# primary, the primary is scaled to half its logical size, the other
# monitor is switched off, then on again as the primary at the origin. On
# GNOME, X and Y count from the primary monitor's corner and reach that
# monitor alone; after each change a typed point, typed at once after Mutter
# reports the change, lands there as it would for a program started on that
# layout. A native window filling the primary monitor sees the pointer.
#   mutter_layout_change_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
first_log=$SYSTEM_TEST_TMP/meta-0.log
second_log=$SYSTEM_TEST_TMP/meta-1.log

MUTTER_MORE_MONITORS=1280x1024 start_compositor mutter 1920x1080

start_native_window "$build/wayland_click_target" "$first_log" --fullscreen
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window on the primary monitor is $NATIVE_SIZE, want 1920 1080"
spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
window=$(clicker_window) || fail "the program's window did not appear"
wait_settled "$window" || fail "the program's window did not settle"
click_control "$window" CheckBox1

# Moves the pointer to X Y of the primary monitor through Mutter's
# remote-desktop service, as the program does; the session ends with the
# probe, once Mutter has had time to take the move.
move_pointer() { # X Y
    "$build/remote_desktop_probe" mutter move "$1" "$2" wait 100
}

# What a missed landing is told with.
landing_context() {
    echo "monitors: $(current_monitors); the program's window at $(read_client_geometry "$window"; echo "$CLIENT_X,$CLIENT_Y ${CLIENT_W}x$CLIENT_H")"
}

expect_landing 300 400 "$first_log" 300 400 "at start"
expect_landing 1919 1079 "$first_log" 1919 1079 "at start"

# The other monitor, right of the primary, is switched off while a click run
# goes on at (500, 600) of the primary, which stays where it is: the run's
# clicks, which go where the pointer stands, stay there. (The next point is
# elsewhere: a move to where the pointer stands shows in no window.)
click_run_at "$window" "$first_log" 500 600 500 600 change_monitors "0 0 1.0 true Meta-0 1920x1080@60.000"
echo "the other monitor off at the right: a run at (500, 600) clicked on through it, $RUN_PRESSES clicks"
click_control "$window" CheckBox1

change_monitors "1280 0 1.0 true Meta-0 1920x1080@60.000,0 0 1.0 false Meta-1 1280x1024@60.000"
expect_landing 300 400 "$first_log" 300 400 "the other monitor left of the primary"
expect_landing -100 50 "$first_log" 0 50 "the other monitor left of the primary"

change_monitors "1280 0 2.0 true Meta-0 1920x1080@60.000,0 0 1.0 false Meta-1 1280x1024@60.000"
expect_landing 1919 1079 "$first_log" 959 539 "the primary scaled"
expect_landing 600 300 "$first_log" 300 150 "the primary scaled"
expect_landing 2000 2000 "$first_log" 959 539 "the primary scaled"

change_monitors "0 0 2.0 true Meta-0 1920x1080@60.000"
expect_landing 100 200 "$first_log" 50 100 "the other monitor off"

# The other monitor comes back as the primary, at the origin: a window
# opened with the pointer on it opens there.
change_monitors "1280 0 2.0 false Meta-0 1920x1080@60.000,0 0 1.0 true Meta-1 1280x1024@60.000"
start_native_window_at move_pointer 600 500 600 500 "$second_log" --fullscreen
[ "$NATIVE_SIZE" = "1280 1024" ] || fail "the pointer is not on the new primary monitor: a window opened there is $NATIVE_SIZE, want 1280 1024"
expect_landing 1279 1023 "$second_log" 1279 1023 "the other monitor back as the primary"
expect_landing 1300 5 "$second_log" 1279 5 "the other monitor back as the primary"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended"
echo "PASS: after each change of GNOME's monitors the next typed point landed as on a fresh start"
