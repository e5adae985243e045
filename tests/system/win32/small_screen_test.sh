#!/usr/bin/env bash
# Project1.exe under Wine on a screen of 1024 x 768, too small for the
# window's design place (986, 560): there its title bar would lie partly off
# the screen, so the window opens wholly on the screen as near to that place
# as fits, at (824, 560).
#   small_screen_test.sh win32|win64 PROJECT1 WINDOW_PROBE
source "$(dirname "$0")/wine_lib.sh"
build=$1 program=$2 probe=$3
use_build "$build" "$program" "$probe"

start_xvfb 1024x768
start_openbox
start_wine
DESIGN_QUERY=("$WINE" "$probe" design)
caption=$(design caption)
spawn PROGRAM "$WINE" "$program"
wait_for 60 xdotool search --name "^$caption\$" || fail "no window \"$caption\" appeared"
sleep 1
place=$(wine_run 20 "$probe" window "$caption" | head -1)
[ "$place" = "window \"$caption\" at 824,560 size 200x124 visible 1" ] || fail "the window stands as: $place"
