#!/usr/bin/env bash
# Project1 on KWin while its outputs change under it, as Plasma's display
# settings change them (KDE's output management): two outputs side by side
# swap places, the one on the right is scaled to half its logical size
# while a click run goes on, the one at the origin is switched off and then
# on again. After each change a typed point, typed at once after KWin lists
# the change, lands where it would for a program started on that layout: X
# and Y count from the output at the origin (with none there, the leftmost),
# and points on no output go to the nearest pixel. A native window fills
# each output and sees the pointer.
#   kwin_layout_change_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
probe=$build/wayland_input_probe
outputs=$build/kde_outputs
v0_log=$SYSTEM_TEST_TMP/virtual-0.log
v1_log=$SYSTEM_TEST_TMP/virtual-1.log

KWIN_OUTPUTS=2 start_compositor kwin 1920x1080 "$build/Project1" "$probe"
[ "$("$outputs" list | tr '\n' ,)" = "Virtual-0 0 0 1920 1080 1 on,Virtual-1 1920 0 1920 1080 1 on," ] ||
    fail "KWin did not start with two outputs side by side: $("$outputs" list | tr '\n' ,)"

move_pointer() { # X Y
    "$probe" move "$1" "$2" >/dev/null
}

# A native window filling the output that holds point X Y, whose pixel WX
# WY that is (start_native_window_at).
window_on_output() { # X Y WX WY LOG
    start_native_window_at move_pointer "$@" --fullscreen
    [ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window at ($1, $2) is $NATIVE_SIZE, want 1920 1080"
}
window_on_output 100 100 100 100 "$v0_log"
window_on_output 2020 100 100 100 "$v1_log"
v1_window=$SPAWNED_NATIVE

spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
window=$(clicker_window) || fail "the program's window did not appear"
wait_settled "$window" || fail "the program's window did not settle"
click_control "$window" CheckBox1

# What a missed landing is told with.
landing_context() {
    echo "last on Virtual-0 ($(last_position "$v0_log")), on Virtual-1 ($(last_position "$v1_log")); outputs: $("$outputs" list | tr '\n' ,)"
}

# Changes the outputs and waits until KWin lists them as $1 (commas
# between the lines of kde_outputs list).
change_outputs() { # LIST CHANGE...
    local want=$1
    shift
    "$outputs" "$@" || fail "KWin refused: $*"
    wait_for 10 sh -c "[ \"\$('$outputs' list | tr '\n' ,)\" = '$want' ]" ||
        fail "after $*, KWin lists $("$outputs" list | tr '\n' ,), want $want"
}

expect_landing 300 400 "$v0_log" 300 400 "at start"
expect_landing 2000 500 "$v1_log" 80 500 "at start"

change_outputs "Virtual-0 1920 0 1920 1080 1 on,Virtual-1 0 0 1920 1080 1 on," \
    Virtual-1 position 0 0 Virtual-0 position 1920 0
expect_landing 300 400 "$v1_log" 300 400 "swapped"
expect_landing 2000 500 "$v0_log" 80 500 "swapped"
expect_landing 3839 1079 "$v0_log" 1919 1079 "swapped"

# Scale 2: the right output is 960x540 logical pixels, while a click run
# goes on at the origin's output. (KWin keeps the program's window on the
# right one, near its bottom right corner: the points keep clear of it.)
click_run_at "$window" "$v1_log" 300 400 300 400 \
    change_outputs "Virtual-0 1920 0 1920 1080 2 on,Virtual-1 0 0 1920 1080 1 on," Virtual-0 scale 2
echo "the right output scaled: a run at (300, 400) clicked on through it, $RUN_PRESSES clicks"
click_control "$window" CheckBox1
expect_landing 2879 100 "$v0_log" 959 100 "the right output scaled"
expect_landing 2100 539 "$v0_log" 180 539 "the right output scaled"
expect_landing 2500 800 "$v0_log" 580 539 "the right output scaled"
expect_landing 1919 1079 "$v1_log" 1919 1079 "the right output scaled"

# The output at the origin goes: its window with it. Then only the scaled
# one is left, at (1920, 0), and X and Y count from its corner.
kill "$v1_window"
wait "$v1_window" 2>/dev/null || true
change_outputs "Virtual-0 1920 0 1920 1080 2 on,Virtual-1 0 0 1920 1080 1 off," Virtual-1 enable 0
expect_landing 100 200 "$v0_log" 100 200 "the output at the origin off"
expect_landing 959 10 "$v0_log" 959 10 "the output at the origin off"
expect_landing -50 900 "$v0_log" 0 539 "the output at the origin off"

# It comes back at the origin.
change_outputs "Virtual-0 1920 0 1920 1080 2 on,Virtual-1 0 0 1920 1080 1 on," Virtual-1 enable 1
window_on_output 100 100 100 100 "$v1_log"
expect_landing 300 400 "$v1_log" 300 400 "the output at the origin back"
expect_landing 2100 100 "$v0_log" 180 100 "the output at the origin back"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended"
echo "PASS: after each change of KWin's outputs the next typed point landed as on a fresh start"
