#!/usr/bin/env bash
# Closing Project1's window during a click run ends the program, and with
# it the clicks.
#   program_close_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/x11_lib.sh"

build=$1
log=$SYSTEM_TEST_TMP/clicks.log

start_xvfb 1920x1080
start_openbox
spawn TARGET "$build/x11_click_target" --geometry 400x400+300+350 --undecorated --no-focus --output "$log" --title close-target
wait_window close-target >/dev/null || fail "the click target did not appear"
spawn PROGRAM "$build/Project1"
window=$(clicker_window) || fail "the program's window did not appear"
sleep 1

# Run length 0: the run goes on until the window is closed.
type_into "$window" Edit5 20
type_into "$window" Edit6 0
click_control "$window" Button1
wait_for 5 grep -q '^press 1 500 550 ' "$log" || fail "the run did not click the target"
sleep 0.5

# Closed the way a user closes it: the window manager's Alt+F4.
xdotool windowactivate --sync "$window" key alt+F4
wait_for 5 sh -c "! kill -0 $SPAWNED_PROGRAM 2>/dev/null" || fail "the program still runs after its window was closed"
status=0
wait "$SPAWNED_PROGRAM" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
! window_exists "$(design caption)" || fail "the window is still there"
at_exit=$(count_clicks "$log" press)
sleep 1
after=$(count_clicks "$log" press)
[ "$after" -eq "$at_exit" ] || fail "$((after - at_exit)) clicks arrived after the program had ended"
[ "$(count_clicks "$log" release)" -eq "$at_exit" ] || fail "a press without its release: $(tail -2 "$log")"
echo "PASS: $at_exit clicks during the run, none after the window closed"
