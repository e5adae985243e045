#!/usr/bin/env bash
# Project1.exe under Wine on a screen of 1024 x 768, too small for the
# window's design place: there its title bar would lie partly off the screen,
# so the window opens wholly on the screen as near to that place as fits.
#   small_screen_test.sh win32|win64 PROJECT1 WINDOW_PROBE
source "$(dirname "$0")/wine_lib.sh"
build=$1 program=$2 probe=$3
use_build "$build" "$program" "$probe"

start_xvfb 1024x768
start_openbox
start_wine
start_program_and_probe "$program" "$probe"
caption=$(design caption)
wait_for $((60 * WINE_LIMIT_FACTOR)) xdotool search --name "^$(regex_literal "$caption")\$" || fail "no window \"$caption\" appeared"
wait_for 10 window_shown "$caption" || fail "Windows does not show the window: $(window_place "$caption")"
place=$(window_place "$caption")
read -r left top width height <<<"$(design_place_fitted 1024 768)"
[ "$place" = "window \"$caption\" at $left,$top size ${width}x$height visible 1" ] || fail "the window stands as: $place"
