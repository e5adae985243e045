#!/usr/bin/env bash
# Project1 on a headless compositor's session, driven as a user drives it:
# its window comes up through XWayland and is typed into with xdotool; its
# moves and clicks are seen by a native Wayland window filling the output.
# The position test lands exactly on typed points, the output's corners
# among them; a click run clicks at the point at the period's rate, every
# press released, nothing after the run. (Whether the window stays above
# the native one: on_top_test.sh.)
#   program_test.sh BUILD_DIR sway|kwin|mutter
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
kind=$2
log=$SYSTEM_TEST_TMP/pointer.log

if [ "$kind" = kwin ]; then
    start_compositor "$kind" 1920x1080 "$build/Project1"
    # Opened after the program and active, yet below it.
    spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
    window=$(clicker_window) || fail "the program's window did not appear"
    start_native_window "$build/wayland_click_target" "$log" --maximized
    wait_settled "$window" || fail "the program's window did not settle"
else
    start_program_over_native "$kind" "$log"
    window=$PROGRAM_WINDOW
fi
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window is $NATIVE_SIZE, want one filling the output"

# Position tests: each typed point, the corners among them, is where the
# native window sees the pointer; nothing clicks.
click_control "$window" CheckBox1
for point in "0 0" "1919 0" "0 1079" "1919 1079" "437 611" "1 1"; do
    read -r x y <<<"$point"
    type_into "$window" Edit1 "$x"
    type_into "$window" Edit2 "$y"
    click_control "$window" Button1
    wait_for 5 seen_at "$log" "$x" "$y" || true
    [ "$(last_position "$log")" = "$point" ] || fail "position test ($point): the native window saw the pointer last at ($(last_position "$log"))"
done
! grep -q '^press' "$log" || fail "position tests clicked: $(grep '^press' "$log")"

# A run: period 20 ms for 1000 ms clicks at the point.
click_run_at "$window" "$log" 500 550

kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended"
echo "PASS: $kind: position tests exact (corners included), run clicked $RUN_PRESSES times at the point"
