#!/usr/bin/env bash
# Project1.exe under Wine while the primary monitor shrinks under it from
# 1680x1050 to 1024x768, set through the display settings as a user does
# (Xorg with the dummy driver; Wine passes on its own mode changes as
# WM_DISPLAYCHANGE, not those made behind its back with xrandr): the window
# goes back onto the monitor, as near to where it stood as fits, the next
# typed points land on the monitor as it is then, and a click run clicks at
# its point through the change.
#   layout_change_test.sh win32|win64 PROJECT1 CLICK_RECORDER WINDOW_PROBE
source "$(dirname "$0")/wine_lib.sh"
use_x11_session
source "$(dirname "$0")/../layout_change.sh"
build=$1 program=$2 recorder=$3 probe=$4
use_build "$build" "$program" "$recorder" "$probe"
log=$SYSTEM_TEST_TMP/clicks.log

start_layout_change_xorg
change_layout 1680x1050 --output DUMMY1 --off
start_openbox
start_wine
add_cjk_font_names
# It starts while the program does, and is ready before the first typed
# point (a Wine program that starts meanwhile can move the cursor).
start_recorder "$recorder" "$LAYOUT_TARGET_X" "$LAYOUT_TARGET_Y" "$LAYOUT_TARGET_W" "$LAYOUT_TARGET_H" "$log" --times
start_program_and_probe "$program" "$probe"
caption=$(design caption)

# The window's outer corner as Windows tells it.
windows_corner() {
    window_place "$caption" | sed -n 's/^window ".*" at \(-\{0,1\}[0-9]*\),\(-\{0,1\}[0-9]*\) .*/\1 \2/p'
}

# What a window in the wrong place is told with: the primary as Windows has
# it, and the monitors as the X server has them.
windows_view() {
    echo "$(probe_ask primary); X's monitors: $(xrandr --listactivemonitors | tail -n +2 | paste -sd ' ')"
}

# The primary shrunk through the display settings, and the root window with it.
shrink_primary() {
    probe_ask set-primary 1024 768 || fail "the display settings refused 1024x768"
    wait_for 10 prints 1024x768 root_size || fail "the root window is $(root_size) after the display settings took 1024x768"
}

window=$(wait_window "$caption" 60) || fail "no window \"$caption\" appeared"
wait_framed "$window" || fail "the window did not settle in its frame"
recorder_ready "$log"
expect_window_at windows_corner "$(design form | cut -d' ' -f1,2)" "at start" windows_view
expect_points "$window" "
1679 1049 1679 1049
2000 500 1679 500" "at start"

run_clicks_through_change "$window" "$log" "$LAYOUT_RUN_X" "$LAYOUT_RUN_Y" shrink_primary
expect_window_at windows_corner "$(design_place_fitted 1024 768 | cut -d' ' -f1,2)" "primary shrunk" windows_view
expect_points "$window" "
2000 500 1023 500
1023 767 1023 767
600 400 600 400" "primary shrunk"
