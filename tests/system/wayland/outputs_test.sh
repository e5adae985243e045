#!/usr/bin/env bash
# Two outputs on sway: X and Y count from the one at the origin of the
# layout, though the compositor lists it second and it is not the larger.
# The primary screen is its size; moves land exactly on its pixels and on
# the other output's, and targets on no output go to the nearest pixel of
# the nearest output. A native window fills each output.
#   outputs_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

build=$1
probe=$build/wayland_input_probe
primary_log=$SYSTEM_TEST_TMP/primary.log
other_log=$SYSTEM_TEST_TMP/other.log

start_compositor sway 1920x1080
swaymsg create_output >/dev/null
swaymsg output HEADLESS-1 position 1280 0 >/dev/null
swaymsg output HEADLESS-2 mode 1280x1024 position 0 0 >/dev/null
[ "$("$probe" screen)" = "1280 1024" ] || fail "the primary screen is $("$probe" screen), want the output at the origin, 1280 1024"
# A native window goes full screen where the focus is.
swaymsg focus output HEADLESS-2 >/dev/null
start_native_window "$build/wayland_click_target" "$primary_log" --fullscreen
[ "$NATIVE_SIZE" = "1280 1024" ] || fail "the primary output's window is $NATIVE_SIZE, want 1280 1024"
swaymsg focus output HEADLESS-1 >/dev/null
start_native_window "$build/wayland_click_target" "$other_log" --fullscreen
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the other output's window is $NATIVE_SIZE, want 1920 1080"

# The probe returns once sway has sent the motion; the window logs it when
# it gets to it, and the logs are counted from once it has.
"$probe" move 7 9
wait_for 5 seen_at "$primary_log" 7 9 || fail "the primary output's window saw the pointer at ($(last_position "$primary_log")), want (7 9)"
from_primary=$(wc -l <"$primary_log")
from_other=$(wc -l <"$other_log")
# On the primary, on the other output (from the primary's corner), in the
# gap below the primary, far off to the bottom right, back on the primary.
"$probe" move 0 0 1279 1023 1500 100 -20 5 3000 2000 500 550 1000 1050
# The probe's new pointer first enters where the last one left it, at 7 9.
want_primary="7 9,0 0,1279 1023,0 5,500 550,1000 1023,"
want_other="220 100,1720 1079,"
wait_for 5 lines_reach "$primary_log" "$from_primary" 6 motion enter || true
wait_for 5 lines_reach "$other_log" "$from_other" 2 motion enter || true
seen=$(lines_after "$primary_log" "$from_primary" motion enter | pixels | tr '\n' ',')
[ "$seen" = "$want_primary" ] || fail "the primary output's window saw the pointer at '$seen', want '$want_primary'"
seen=$(lines_after "$other_log" "$from_other" motion enter | pixels | tr '\n' ',')
[ "$seen" = "$want_other" ] || fail "the other output's window saw the pointer at '$seen', want '$want_other'"
echo "PASS: the output at the origin is the primary one (1280x1024, listed second); moves exact on both outputs, off them on the nearest pixel"
