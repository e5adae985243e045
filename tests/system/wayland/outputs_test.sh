#!/usr/bin/env bash
# Two outputs on sway: X and Y count from the one at the origin of the
# layout, though the compositor lists it second and it is not the larger.
# The primary screen is its size, moves land on its pixels, and targets
# beyond it stop at its edge instead of travelling onto the other output.
#   outputs_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

build=$1
probe=$build/wayland_input_probe
log=$SYSTEM_TEST_TMP/pointer.log

start_compositor sway 1920x1080
swaymsg create_output >/dev/null
swaymsg output HEADLESS-1 position 1280 0 >/dev/null
swaymsg output HEADLESS-2 mode 1280x1024 position 0 0 >/dev/null
# The native window goes full screen where the focus is.
swaymsg focus output HEADLESS-2 >/dev/null
[ "$("$probe" screen)" = "1280 1024" ] || fail "the primary screen is $("$probe" screen), want the output at the origin, 1280 1024"
start_native_window "$build/wayland_click_target" "$log" --fullscreen
[ "$NATIVE_SIZE" = "1280 1024" ] || fail "the native window is $NATIVE_SIZE, want it on the 1280x1024 output"

"$probe" move 7 9
from=$(wc -l <"$log")
"$probe" move 0 0 1279 1023 500 550 1500 100 -20 5 3000 2000
seen=$(motions_after "$log" "$from" | tr '\n' ',')
want="0 0,1279 1023,500 550,1279 100,0 5,1279 1023,"
[ "$seen" = "$want" ] || fail "the window on the primary output saw the pointer at '$seen', want '$want'"
echo "PASS: the output at the origin is the primary one (1280x1024, listed second); moves exact on it, beyond it on its edge"
