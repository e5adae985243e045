#!/usr/bin/env bash
# Project1 on sway while its outputs change under it: an output is created
# and the layout rearranged so that the new one lies at the origin and the
# first one right of it, then the new one shrinks. (sway 1.7 cannot remove a
# headless output: "output disable" is answered with success and changes
# nothing, and "unplug" is unknown to it.) After each change a
# typed point lands where it would for a program started on that layout: X
# and Y count from the output at the origin (with none there, the leftmost),
# and points on no output go to the nearest pixel. Native windows filling
# the outputs see the pointer.
#   layout_change_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/../x11/x11_lib.sh"

build=$1
first_log=$SYSTEM_TEST_TMP/first.log
second_log=$SYSTEM_TEST_TMP/second.log

start_compositor sway 1920x1080 "$build/Project1"
start_native_window "$build/wayland_click_target" "$first_log" --fullscreen
spawn PROGRAM "$build/Project1"
window=$(clicker_window) || fail "the program's window did not appear"
sleep 1
click_control "$window" CheckBox1

# Types X Y into the program and presses Stat (position test): the native
# window with log $3 must see the pointer move, and last at "WX WY".
expect_landing() { # X Y LOG WX WY WHEN
    local from seen
    from=$(wc -l <"$3")
    type_into "$window" Edit1 "$1"
    type_into "$window" Edit2 "$2"
    click_control "$window" Button1
    sleep 0.3
    seen=$(positions_after "$3" "$from" | tail -1)
    [ "$seen" = "$4 $5" ] || fail "$6: ($1, $2) was seen at ($seen), want ($4 $5) (window at $(read_client_geometry "$window"; echo "$CLIENT_X,$CLIENT_Y"), X pointer at $(pointer_position)); last on the first output ($(last_position "$first_log")), on the second ($(last_position "$second_log" 2>/dev/null || true))"
    echo "$6: ($1, $2) landed at ($4 $5) of its output"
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

# The primary shrinks to 1280x800, below the other output's height. (The
# program's window stays wholly on it: sway leaves an X window where it is
# when the outputs change, and a window sway does not move cannot be pressed
# where it hangs over no output.)
swaymsg output HEADLESS-2 mode 1280x800 >/dev/null
sleep 0.5
expect_landing 1279 799 "$second_log" 1279 799 "the primary resized"
expect_landing 1200 900 "$first_log" 0 900 "the primary resized"
expect_landing 1300 50 "$first_log" 20 50 "the primary resized"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended"
echo "PASS: after each change of sway's outputs the next typed point landed as on a fresh start"
