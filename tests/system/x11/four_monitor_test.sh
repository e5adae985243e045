#!/usr/bin/env bash
# Project1 and the X11 services on a desk of four monitors (Xorg with the
# dummy driver), the primary not at the root window's corner: the services
# see every monitor from the primary's corner, typed points reach every
# monitor exactly and points on no monitor the nearest monitor pixel, the
# window opens at its design place from the primary's corner, and a click run
# on the left monitor reaches a window there at exactly the point.
#   four_monitor_test.sh BUILD_DIR SCREENSHOT_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../four_monitors.sh"
use_x11_session "$1"

build=$1
shots=$2
caption=$(design caption)

start_four_monitor_xorg
start_openbox

desk=$("$build/x11_input_probe" desk)
[ "$desk" = "$(four_monitor_desk)" ] || fail "the services see the desk as:
$desk"

designed=$(design form)
echo "== the window opens at its design place from the primary's corner: $designed"
log=$SYSTEM_TEST_TMP/clicks.log
spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
window=$(wait_window "$caption") || fail "the program's window did not appear"
wait_framed "$window" || fail "the window did not settle in its frame"
read_outer_frame "$window" || fail "openbox reports no frame extents"
outer="$((OUTER_X - PRIMARY_ROOT_X)) $((OUTER_Y - PRIMARY_ROOT_Y)) $OUTER_W $OUTER_H"
[ "$outer" = "$designed" ] || fail "outer frame from the primary's corner is '$outer', want '$designed'"

echo "== typed points on every monitor, in gaps and far off"
drive_four_monitor_points "$window"

echo "== a click run on the left monitor"
# A window around the run's point.
spawn TARGET "$build/x11_click_target" \
    --geometry "${LEFT_TARGET_W}x$LEFT_TARGET_H+$((PRIMARY_ROOT_X + LEFT_TARGET_X))+$((PRIMARY_ROOT_Y + LEFT_TARGET_Y))" \
    --undecorated --output "$log" --title left-target
wait_window left-target >/dev/null || fail "the click target did not appear"
run_clicks_on_left_monitor "$window" "$log" press
screenshot "$shots/four-monitors-linux.png"
presses=$(lines_after "$log" 0 press | wc -l)
releases=$(lines_after "$log" 0 release | wc -l)
left_run_clicks_expected "$presses" "$releases"
point="$((PRIMARY_ROOT_X + LEFT_RUN_X)) $((PRIMARY_ROOT_Y + LEFT_RUN_Y))"
others=$(grep -v -E "^(press|release) 1 $point " "$log" || true)
[ -z "$others" ] || fail "clicks elsewhere than root ($point): $others"
