#!/usr/bin/env bash
# Project1 on headless Mutter when PipeWire ends during a run (as after a
# crash or an update): Mutter closes the remote-desktop session with its
# screen cast, the message box titled Project1 says so, the clicks stop, and
# once PipeWire is back the next press of Stat opens a new session and its
# run clicks at the point again.
#   mutter_loss_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
log=$SYSTEM_TEST_TMP/pointer.log

start_program_over_native mutter "$log"
window=$PROGRAM_WINDOW

echo "== PipeWire ends during a run"
type_run "$window" 500 550 20 60000
click_control "$window" Button1
wait_for 10 lines_reach "$log" 0 1 press || fail "the run did not click before PipeWire ended"
kill "$SPAWNED_PIPEWIRE"
box=$(wait_window Project1 10) || fail "no message box titled Project1 appeared when PipeWire ended"
text=$(box_text "$box")
echo "the box says: $(grep -v -e '^-*$' -e '^OK$' <<<"$text" | tr '\n' ' ')"
grep -q 'GNOME ended the remote-desktop session' <<<"$text" || fail "the box does not say the session ended: $text"
stopped=$(wc -l <"$log")
# Half a second without a line is 25 periods of the run.
wait_quiet "$log" 500 5 || fail "clicks went on after the session ended"
[ -z "$(lines_after "$log" "$stopped" press release)" ] || fail "clicks went on after the session ended: $(lines_after "$log" "$stopped" press release | head -3)"
close_box "$box"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended with PipeWire"

echo "== PipeWire is back: the next press opens a new session"
start_pipewire
set_click_run "$window"
from=$(wc -l <"$log")
click_control "$window" Button1
# shellcheck disable=SC2317 # called through wait_for
clicked_or_refused() { lines_reach "$log" "$from" 1 press || window_exists Project1; }
wait_for 10 clicked_or_refused || true
! window_exists Project1 || fail "the new press was refused: $(box_text "$(wait_window Project1)")"
expect_click_run "$log" "$from" 500 550
echo "PASS: PipeWire's end is told in the box and stops the run; a new press after its return clicked $RUN_PRESSES times at the point"
