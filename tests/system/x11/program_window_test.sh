#!/usr/bin/env bash
# Project1's window under openbox: caption, place, outer size, kept above a
# normal window mapped later at the same place; a press on its bare surface
# leaves it working. Saves window.png.
#   program_window_test.sh BUILD_DIR SCREENSHOT_DIR
source "$(dirname "$0")/../lib.sh"
use_x11_session "$1"

build=$1
shots=$2
caption=$(design caption)

start_xvfb 1920x1080
start_openbox
# Qt's drag-and-drop log shows whether a press on the surface starts a drag.
program_log=$SYSTEM_TEST_TMP/program.log
QT_LOGGING_RULES="qt.qpa.xdnd=true" spawn PROGRAM "$build/Project1" 2>"$program_log"
window=$(wait_window "$caption") || fail "no window named $caption appeared"
# The outer size is fitted once openbox has framed the window.
wait_framed "$window" || fail "the window did not settle in its frame"

[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption is '$(xdotool getwindowname "$window")'"
xprop -id "$window" WM_CLASS | grep -q '"Project1"' || fail "WM_CLASS does not name Project1: $(xprop -id "$window" WM_CLASS)"

# Openbox reparents the window into a frame (a 1-pixel border, a title bar
# and a bottom handle); the design's place and size are the frame's.
read_outer_frame "$window" || fail "openbox reports no frame extents"
outer="$OUTER_X $OUTER_Y $OUTER_W $OUTER_H"
echo "client ${CLIENT_W}x${CLIENT_H}+${CLIENT_X}+${CLIENT_Y}, frame extents l=$FRAME_LEFT r=$FRAME_RIGHT t=$FRAME_TOP b=$FRAME_BOTTOM"
designed=$(design form)
[ "$outer" = "$designed" ] || fail "outer frame is '$outer' (left top width height), want '$designed'"

# The program's icon is the window's icon too.
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "the window does not carry the 32x32 program icon"
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "no _NET_WM_STATE_ABOVE: $(xprop -id "$window" _NET_WM_STATE)"
# The window manager offers minimise, maximise and resizing for it.
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
for action in MINIMIZE MAXIMIZE_HORZ RESIZE CLOSE; do
    grep -q "_NET_WM_ACTION_$action" <<<"$actions" || fail "the window cannot $action: $actions"
done

# A normal window mapped later at the same place, even when activated,
# stays below.
read -r left top _ <<<"$designed"
spawn OTHER "$build/x11_click_target" --geometry "300x200+$left+$top" --title later-window
other=$(wait_window later-window) || fail "the later window did not appear"
xdotool windowactivate --sync "$other" 2>/dev/null || true
position_of() { grep -n -i "^$(printf '0x%x' "$1")\$" <<<"$stacking" | cut -d: -f1; }
# shellcheck disable=SC2317 # called through wait_for
ours_above() {
    stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ' ' | tr ',' '\n')
    ours=$(position_of "$window")
    theirs=$(position_of "$other")
    [ -n "$ours" ] && [ -n "$theirs" ] && [ "$ours" -gt "$theirs" ]
}
if ! wait_for 5 ours_above; then
    [ -n "$ours" ] && [ -n "$theirs" ] || fail "windows missing from the stacking list: $stacking"
    fail "the later window is stacked above the program's"
fi
screenshot "$shots/window.png"

# A press and drag on the bare surface (below the check box) starts a drag
# that nothing accepts; afterwards the window still answers: a position test
# carries the pointer to the fields' first point.
read -r home_x home_y <<<"$(design_point)"
read_client_geometry "$window"
xdotool mousemove --sync $((CLIENT_X + 60)) $((CLIENT_Y + CLIENT_H - 6)) mousedown 1
xdotool mousemove_relative --sync 30 0 mousemove_relative --sync -- -200 -100 mouseup 1
wait_for 5 grep -q "starting drag" "$program_log" || fail "a press on the bare surface started no drag"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended after a drag on its surface"
click_control "$window" CheckBox1
click_control "$window" Button1
wait_for 5 pointer_at "$home_x" "$home_y" || fail "after the drag, a press of Stat left the pointer at $(pointer_position)"
# The program handled the release before the press of Stat.
! grep -q "sending XdndDrop" "$program_log" || fail "the drag was dropped somewhere"

# The run's own clicks on that surface each start and end a drag; the run
# still ends and the window still answers.
bare_x=$((CLIENT_X + 60))
bare_y=$((CLIENT_Y + CLIENT_H - 6))
drags_before=$(grep -c "starting drag" "$program_log")
type_run "$window" "$bare_x" "$bare_y" 20 500
click_control "$window" CheckBox1
click_control "$window" Button1
# shellcheck disable=SC2317 # called through wait_for
drags_started() { [ $(($(grep -c "starting drag" "$program_log") - drags_before)) -ge "$1" ]; }
# The run of 500 ms every 20 ms clicks 25 times; then it has ended.
wait_for 10 drags_started 10 || true
wait_quiet "$program_log" 500 10 || true
drags=$(($(grep -c "starting drag" "$program_log") - drags_before))
[ "$drags" -ge 10 ] || fail "a run on the bare surface started $drags drags, want one per click"
type_into "$window" Edit1 "$home_x"
type_into "$window" Edit2 "$home_y"
click_control "$window" CheckBox1
click_control "$window" Button1
wait_for 5 pointer_at "$home_x" "$home_y" || fail "after a run on its own surface, a press left the pointer at $(pointer_position)"
echo "PASS: window '$caption' at $designed (left top width height), above a later window, answers after a drag and after a run on its own surface"
