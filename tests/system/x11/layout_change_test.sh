#!/usr/bin/env bash
# Project1 while the monitors change under it (Xorg with the dummy driver,
# changed with xrandr): the window goes back onto the monitors when its
# title bar would lie off them, each next typed point lands on the layout as
# it is then, and a click run clicks at its point through a change.
#   layout_change_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../layout_change.sh"
use_x11_session "$1"

build=$1
log=$SYSTEM_TEST_TMP/clicks.log

outer_corner() {
    read_outer_frame "$PROGRAM_WINDOW" || fail "openbox reports no frame extents"
    echo "$OUTER_X $OUTER_Y"
}

start_layout_change_xorg
start_openbox
# It never takes the focus: the keys typed after the run go on to the
# program's window.
spawn TARGET "$build/x11_click_target" \
    --geometry "${LAYOUT_TARGET_W}x$LAYOUT_TARGET_H+$LAYOUT_TARGET_X+$LAYOUT_TARGET_Y" \
    --undecorated --no-focus --output "$log" --title run-target
wait_window run-target >/dev/null || fail "the click target did not appear"
spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
PROGRAM_WINDOW=$(clicker_window) || fail "the program's window did not appear"
wait_framed "$PROGRAM_WINDOW" || fail "the window did not settle in its frame"
drive_layout_change "$PROGRAM_WINDOW" outer_corner "$log"
