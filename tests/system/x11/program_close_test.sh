#!/usr/bin/env bash
# Closing Project1's window during a click run ends the program, and with
# it the clicks.
#   program_close_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
use_x11_session "$1"

build=$1
log=$SYSTEM_TEST_TMP/clicks.log

start_program_over_target "$build" "$log" --no-focus
window=$PROGRAM_WINDOW

# Run length 0: the run goes on until the window is closed.
set_run "$window" 20 0
click_control "$window" Button1
wait_for 5 grep -q "^press 1 $(design_point) " "$log" || fail "the run did not click the target"
# Closed in the middle of the run, a few clicks in.
wait_for 5 lines_reach "$log" 0 10 press || fail "the run stopped before it was closed"

# Closed the way a user closes it: the window manager's Alt+F4.
xdotool windowactivate --sync "$window" key alt+F4
wait_for 5 process_gone "$SPAWNED_PROGRAM" || fail "the program still runs after its window was closed"
status=0
wait "$SPAWNED_PROGRAM" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
! window_exists "$(design caption)" || fail "the window is still there"
at_exit=$(lines_after "$log" 0 press | wc -l)
# What the server had been sent before the end is delivered at once.
wait_quiet "$log" 500 5 || fail "clicks go on arriving after the program ended"
after=$(lines_after "$log" 0 press | wc -l)
[ "$after" -eq "$at_exit" ] || fail "$((after - at_exit)) clicks arrived after the program had ended"
[ "$(lines_after "$log" 0 release | wc -l)" -eq "$at_exit" ] || fail "a press without its release: $(tail -2 "$log")"
echo "PASS: $at_exit clicks during the run, none after the window closed"
