#!/usr/bin/env bash
# Project1.exe under Wine on a desk of four monitors (Xorg with the dummy
# driver), the primary not at the root window's corner, driven through its X
# window as a user would: typed points reach every monitor exactly and points
# on no monitor the nearest monitor pixel, the window opens at its design
# place from the primary's corner, and a click run on the left monitor
# reaches a recorder window there at exactly the point.
#   four_monitor_test.sh win32|win64 PROJECT1 CLICK_RECORDER WINDOW_PROBE SCREENSHOT_DIR
source "$(dirname "$0")/wine_lib.sh"
source "$(dirname "$0")/../four_monitors.sh"
use_x11_session
build=$1 program=$2 recorder=$3 probe=$4 shots=$5
use_build "$build" "$program" "$recorder" "$probe"
FAILURE_SCREENSHOT=$shots/four-monitors-wine-failure.png
rm -f "$FAILURE_SCREENSHOT"

start_four_monitor_xorg
start_openbox
start_wine
add_cjk_font_names
# The recorder stands around the left monitor's run point (and no typed
# point); it starts while the program does, and is ready before the first
# typed point (a Wine program that starts meanwhile can move the cursor).
log=$SYSTEM_TEST_TMP/clicks.log
start_recorder "$recorder" "$LEFT_TARGET_X" "$LEFT_TARGET_Y" "$LEFT_TARGET_W" "$LEFT_TARGET_H" "$log"
start_program_and_probe "$program" "$probe"
caption=$(design caption)

read -r left top width height < <(design form)
echo "== the window opens at its design place ($left, $top) from the primary's corner"
window=$(wait_window "$caption" $((60 * WINE_LIMIT_FACTOR))) || fail "no window \"$caption\" appeared"
wait_for 10 window_shown "$caption" || fail "Windows does not show the window: $(window_place "$caption")"
place=$(window_place "$caption")
[ "$place" = "window \"$caption\" at $left,$top size ${width}x$height visible 1" ] || fail "the window stands as: $place"

echo "== typed points on every monitor, in gaps and far off"
recorder_ready "$log"
drive_four_monitor_points "$window"

echo "== a click run on the left monitor"
run_clicks_on_left_monitor "$window" "$log" "left down"
screenshot "$shots/four-monitors-wine-$build.png"
presses=$(lines_after "$log" 1 "left down" | wc -l)
releases=$(lines_after "$log" 1 "left up" | wc -l)
left_run_clicks_expected "$presses" "$releases"
point="$LEFT_RUN_X $LEFT_RUN_Y"
others=$(recorded "$log" | grep -v -x -e "left down $point" -e "left up $point" || true)
[ -z "$others" ] || fail "clicks elsewhere than ($point): $others"
