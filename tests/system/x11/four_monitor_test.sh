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

expected_desk="monitor 0 0 1920 1200
monitor -1920 100 1920 1080
monitor 160 -900 1600 900
monitor 1920 0 1280 1024
virtual -1920 -900 5120 2100"
desk=$("$build/x11_input_probe" desk)
[ "$desk" = "$expected_desk" ] || fail "the services see the desk as:
$desk"

echo "== the window opens at (986, 560) from the primary's corner"
log=$SYSTEM_TEST_TMP/clicks.log
spawn PROGRAM "$build/Project1"
window=$(wait_window "$caption") || fail "the program's window did not appear"
wait_framed "$window" || fail "the window did not settle in its frame"
read_outer_frame "$window" || fail "openbox reports no frame extents"
outer="$((OUTER_X - PRIMARY_ROOT_X)) $((OUTER_Y - PRIMARY_ROOT_Y)) $OUTER_W $OUTER_H"
[ "$outer" = "986 560 200 124" ] || fail "outer frame from the primary's corner is '$outer', want '986 560 200 124'"

echo "== typed points on every monitor, in gaps and far off"
drive_four_monitor_points "$window"

echo "== a click run on the left monitor"
# A window over root (100, 1100)-(500, 1400), (-1820, 200) from the
# primary's corner on: the run's point lies inside.
spawn TARGET "$build/x11_click_target" --geometry 400x300+100+1100 --undecorated --output "$log" --title left-target
wait_window left-target >/dev/null || fail "the click target did not appear"
run_clicks_on_left_monitor "$window" "$log" press
screenshot "$shots/four-monitors-linux.png"
presses=$(lines_after "$log" 0 press | wc -l)
releases=$(lines_after "$log" 0 release | wc -l)
echo "run of 500 ms every 20 ms on the left monitor: $presses presses, $releases releases"
left_run_clicks_expected "$presses" "$releases"
point="$((PRIMARY_ROOT_X + LEFT_RUN_X)) $((PRIMARY_ROOT_Y + LEFT_RUN_Y))"
others=$(grep -v -E "^(press|release) 1 $point " "$log" || true)
[ -z "$others" ] || fail "clicks elsewhere than root ($point): $others"
