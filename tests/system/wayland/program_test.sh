#!/usr/bin/env bash
# Project1 on a headless compositor's session, driven as a user drives it:
# its window comes up through XWayland and is typed into with xdotool; its
# moves and clicks are seen by a native Wayland window filling the output.
# The position test lands exactly on typed points, the output's corners
# among them; a click run clicks at the point at the period's rate, every
# press released, nothing after the run. On KWin the window stays above a
# native window opened after it.
#   program_test.sh BUILD_DIR sway|kwin|mutter
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/../x11/x11_lib.sh"

build=$1
kind=$2
log=$SYSTEM_TEST_TMP/pointer.log

start_compositor "$kind" 1920x1080 "$build/Project1"
if [ "$kind" = kwin ]; then
    # Opened after the program and active, yet below it.
    spawn PROGRAM "$build/Project1"
    window=$(clicker_window) || fail "the program's window did not appear"
    start_native_window "$build/wayland_click_target" "$log" --maximized
else
    start_native_window "$build/wayland_click_target" "$log" --fullscreen
    spawn PROGRAM "$build/Project1"
    window=$(clicker_window) || fail "the program's window did not appear"
fi
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window is $NATIVE_SIZE, want one filling the output"
sleep 1

# Position tests: each typed point, the corners among them, is where the
# native window sees the pointer; nothing clicks.
click_control "$window" CheckBox1
for point in "0 0" "1919 0" "0 1079" "1919 1079" "437 611" "1 1"; do
    read -r x y <<<"$point"
    type_into "$window" Edit1 "$x"
    type_into "$window" Edit2 "$y"
    click_control "$window" Button1
    sleep 0.3
    [ "$(last_position "$log")" = "$point" ] || fail "position test ($point): the native window saw the pointer last at ($(last_position "$log"))"
done
! grep -q '^press' "$log" || fail "position tests clicked: $(grep '^press' "$log")"

# A run: period 20 ms for 1000 ms clicks at the point.
click_run_at "$window" "$log" 500 550

# Stay on top: a position test onto the program's own bare surface (below
# the check box) reaches the program, not the native window under it.
read_client_geometry "$window"
bare="$((CLIENT_X + 60)) $((CLIENT_Y + CLIENT_H - 6))"
from=$(wc -l <"$log")
type_into "$window" Edit1 "${bare% *}"
type_into "$window" Edit2 "${bare#* }"
click_control "$window" CheckBox1
click_control "$window" Button1
sleep 0.5
native_saw=$(motions_after "$log" "$from" | grep -c -x "$bare" || true)
if [ "$kind" = kwin ]; then
    [ "$native_saw" -eq 0 ] || fail "the native window opened later covers the program's window at ($bare)"
    [ "$(pointer_position)" = "$bare" ] || fail "the program's window did not get the pointer at ($bare): XWayland has it at $(pointer_position)"
    echo "kwin: the program's window stays above a native window opened after it"
else
    note=""
    [ "$kind" != sway ] || note=" (sway keeps no X window on top)"
    echo "$kind: the native window saw the pointer on the program's window $native_saw times$note"
fi
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended"
echo "PASS: $kind: position tests exact (corners included), run clicked $RUN_PRESSES times at the point"
