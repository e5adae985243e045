#!/usr/bin/env bash
# Project1 driven as a user drives it: typed values, a position test, a
# click run counted by a plain window under the point, and a bad field's
# message box. Saves error.png.
#   program_run_test.sh BUILD_DIR SCREENSHOT_DIR
source "$(dirname "$0")/../lib.sh"
use_x11_session "$1"

build=$1
shots=$2
log=$SYSTEM_TEST_TMP/clicks.log

start_program_over_target "$build" "$log"
window=$PROGRAM_WINDOW

# Position test: the pointer lands exactly on the point, nothing clicks.
type_into "$window" Edit1 437
type_into "$window" Edit2 611
click_control "$window" CheckBox1
click_control "$window" Button1
wait_for 5 pointer_at 437 611 || fail "position test: pointer at $(pointer_position), want 437 611"
[ ! -s "$log" ] || fail "position test: the target got clicks: $(cat "$log")"

# A run clicks the target (around the first point) at the point.
read -r home_x home_y <<<"$(design_point)"
type_click_run "$window" "$home_x" "$home_y"
click_control "$window" CheckBox1
click_control "$window" Button1
expect_click_run "$log" 0 "$home_x" "$home_y"

# A bad X: the message box titled Project1; the pointer stays, no run starts.
: >"$log"
type_into "$window" Edit1 abc
read -r bx by < <(control_centre "$window" Button1)
click_control "$window" Button1
box=$(wait_window Project1 10) || fail "no message box titled Project1 appeared"
# Its text is drawn a moment after it is mapped, and nothing tells when.
sleep 0.5
screenshot "$shots/error.png"
[ "$(pointer_position)" = "$bx $by" ] || fail "a bad X moved the pointer to $(pointer_position)"
[ ! -s "$log" ] || fail "a bad X brought clicks: $(cat "$log")"
# OK closes the box and the program carries on: the mended field works.
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Project1\$"' || fail "the message box did not close"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended after the message"
type_into "$window" Edit1 "$home_x"
click_control "$window" CheckBox1
click_control "$window" Button1
wait_for 5 pointer_at "$home_x" "$home_y" || fail "after the message, a press left the pointer at $(pointer_position)"
echo "PASS: position test exact, run clicked $RUN_PRESSES times, bad X shown in a box titled Project1"
