#!/usr/bin/env bash
# Project1 on sway while its outputs change under it: an output is created
# and the layout rearranged so that the new one lies at the origin and the
# first one right of it, then the new one shrinks while a click run goes on,
# then the first one under the program's window. (sway 1.7 cannot remove a
# headless output: "output disable" is answered with success and changes
# nothing, and "unplug" is unknown to it.) After each change a typed point,
# typed at once after sway has answered it, lands where it would for a
# program started on that layout: X
# and Y count from the output at the origin (with none there, the leftmost),
# and points on no output go to the nearest pixel. Native windows filling
# the outputs see the pointer.
# The program's window floats (the program asks sway to float it). sway
# takes no place from an X window once it is shown, and moves a floating
# one only with its workspace, not when its output shrinks under it: the
# window comes back onto the output only because the program asks sway to
# move it once its title bar lies on no output. Where it stands is read
# from sway's tree: sway 1.10 was seen to leave XWayland's idea of the
# window's place 1280 pixels off after that move, while it shows the window
# where it moved it.
#   layout_change_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"
source "$(dirname "$0")/../layout_change.sh"

build=$1
first_log=$SYSTEM_TEST_TMP/first.log
second_log=$SYSTEM_TEST_TMP/second.log

start_compositor sway 1920x1080 "$build/Project1"
start_native_window "$build/wayland_click_target" "$first_log" --fullscreen
program_criterion=$(sway_program_criterion) || fail "no caption from the design"
spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
window=$(clicker_window) || fail "the program's window did not appear"
wait_settled "$window" || fail "the program's window did not settle"
click_control "$window" CheckBox1

# What a missed landing is told with.
landing_context() {
    echo "window at $(read_client_geometry "$window"; echo "$CLIENT_X,$CLIENT_Y"), X pointer at $(pointer_position); last on the first output ($(last_position "$first_log")), on the second ($(last_position "$second_log" 2>/dev/null || true))"
}

expect_landing 300 400 "$first_log" 300 400 "one output"

swaymsg create_output >/dev/null
swaymsg output HEADLESS-2 mode 1280x1024 position 0 0 >/dev/null
swaymsg output HEADLESS-1 position 1280 0 >/dev/null
swaymsg focus output HEADLESS-2 >/dev/null
start_native_window "$build/wayland_click_target" "$second_log" --fullscreen
[ "$NATIVE_SIZE" = "1280 1024" ] || fail "the new output's window is $NATIVE_SIZE, want 1280 1024"
expect_landing 600 700 "$second_log" 600 700 "a new output at the origin"
expect_landing 1279 1023 "$second_log" 1279 1023 "a new output at the origin"
expect_landing 1580 400 "$first_log" 300 400 "a new output at the origin"

# The primary shrinks to 1280x800, below the other output's height, while
# a click run goes on at its (600, 700).
click_run_at "$window" "$second_log" 600 700 600 700 sway_command output HEADLESS-2 mode 1280x800
echo "the primary resized: a run at (600, 700) clicked on through it, $RUN_PRESSES clicks"
click_control "$window" CheckBox1
expect_landing 1279 799 "$second_log" 1279 799 "the primary resized"
expect_landing 1200 900 "$first_log" 0 900 "the primary resized"
expect_landing 1300 50 "$first_log" 20 50 "the primary resized"

# Succeeds while the window's frame lies wholly on the first output, at
# (1280, 0) and $1 wide, $2 high, where sway shows it.
on_first_output() { # WIDTH HEIGHT
    local x y w h
    read -r x y w h <<<"$(sway_floating_frame "$window")" || return 1
    WINDOW_AT="($x, $y) ${w}x$h"
    [ "$x" -ge 1280 ] && [ $((x + w)) -le $((1280 + $1)) ] && [ "$y" -ge 0 ] && [ $((y + h)) -le "$2" ]
}

# The window at the first output's bottom right (100 pixels from its right
# edge, 16 from its bottom); that output then shrinks to 1280x720, leaving
# that place on no output.
read -r _ _ window_width window_height <<<"$(design form)"
sway_command "[$program_criterion] move absolute position $((1280 + 1920 - 100 - window_width)) $((1080 - 16 - window_height))"
wait_for 10 not on_first_output 1280 720 ||
    fail "sway did not move the window to the first output's bottom right: it stands at $WINDOW_AT"
swaymsg output HEADLESS-1 mode 1280x720 >/dev/null
wait_for 10 on_first_output 1280 720 ||
    fail "the first output shrank to 1280x720 under the window, which stands at $WINDOW_AT"
echo "the first output shrunk under the window: it stands wholly on it at $WINDOW_AT"
expect_landing 1300 700 "$first_log" 20 700 "the first output shrunk"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended"
echo "PASS: after each change of sway's outputs the next typed point landed as on a fresh start"
