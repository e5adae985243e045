#!/usr/bin/env bash
# Project1.exe under Wine while the primary monitor shrinks under it from
# 1680x1050 to 1024x768, set through the display settings as a user does
# (Xorg with the dummy driver; Wine passes on its own mode changes as
# WM_DISPLAYCHANGE, not those made behind its back with xrandr): the window
# goes back onto the monitor, as near to where it stood as fits, and the next
# typed points land on the monitor as it is then.
#   layout_change_test.sh win32|win64 PROJECT1 WINDOW_PROBE
source "$(dirname "$0")/wine_lib.sh"
use_x11_session
source "$(dirname "$0")/../layout_change.sh"
build=$1 program=$2 probe=$3
use_build "$build" "$program" "$probe"

start_layout_change_xorg
change_layout 1680x1050 --output DUMMY1 --off
start_openbox
start_wine
add_cjk_font_names
start_program_and_probe "$program" "$probe"
caption=$(design caption)

# The window's outer corner as Windows tells it.
windows_corner() {
    window_place "$caption" | sed -n 's/^window ".*" at \(-\{0,1\}[0-9]*\),\(-\{0,1\}[0-9]*\) .*/\1 \2/p'
}

window=$(wait_window "$caption" 60) || fail "no window \"$caption\" appeared"
wait_framed "$window" || fail "the window did not settle in its frame"
expect_window_at windows_corner "$(design form | cut -d' ' -f1,2)" "at start"
expect_points "$window" "
1679 1049 1679 1049
2000 500 1679 500" "at start"

probe_ask set-primary 1024 768 || fail "the display settings refused 1024x768"
expect_window_at windows_corner "$(design_place_fitted 1024 768 | cut -d' ' -f1,2)" "primary shrunk"
expect_points "$window" "
2000 500 1023 500
1023 767 1023 767
600 400 600 400" "primary shrunk"
