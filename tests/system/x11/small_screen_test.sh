#!/usr/bin/env bash
# Project1 on a screen of 1024 x 768, too small for the window's design place:
# there its title bar would lie partly off the screen, so the window opens
# wholly on the screen as near to that place as fits, and answers there.
#   small_screen_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
use_x11_session "$1"

build=$1

start_xvfb 1024x768
start_openbox
spawn PROGRAM "$build/Project1"
window=$(clicker_window) || fail "the program's window did not appear"
wait_framed "$window" || fail "the window did not settle in its frame"
read_outer_frame "$window" || fail "openbox reports no frame extents"
outer="$OUTER_X $OUTER_Y $OUTER_W $OUTER_H"
fitted=$(design_place_fitted 1024 768)
[ "$outer" = "$fitted" ] || fail "outer frame is '$outer', want '$fitted'"
click_control "$window" CheckBox1
click_control "$window" Button1
# shellcheck disable=SC2046 # "X Y" are two arguments
wait_for 5 pointer_at $(design_point) || fail "a position test from the moved window left the pointer at $(pointer_position)"
