#!/usr/bin/env bash
# Project1 on headless Mutter when PipeWire ends during a run (as after a
# crash or an update): Mutter closes the remote-desktop session with its
# screen cast, the message box titled Project1 says so, the clicks stop, and
# once PipeWire is back the next press of Stat opens a new session and its
# run clicks at the point again.
#   mutter_loss_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
source "$(dirname "$0")/../x11/x11_lib.sh"

build=$1
log=$SYSTEM_TEST_TMP/pointer.log

start_compositor mutter 1920x1080 "$build/Project1"
start_native_window "$build/wayland_click_target" "$log" --fullscreen
spawn PROGRAM "$build/Project1"
window=$(clicker_window) || fail "the program's window did not appear"
sleep 1

echo "== PipeWire ends during a run"
type_run "$window" 500 550 20 60000
click_control "$window" Button1
sleep 1
[ "$(clicks_after "$log" 0 | grep -c '^press ' || true)" -gt 0 ] || fail "the run did not click before PipeWire ended"
kill "$SPAWNED_PIPEWIRE"
box=$(wait_window Project1 10) || fail "no message box titled Project1 appeared when PipeWire ended"
text=$(box_text "$box")
echo "the box says: $(grep -v -e '^-*$' -e '^OK$' <<<"$text" | tr '\n' ' ')"
grep -q 'GNOME ended the remote-desktop session' <<<"$text" || fail "the box does not say the session ended: $text"
stopped=$(wc -l <"$log")
sleep 1
[ -z "$(clicks_after "$log" "$stopped")" ] || fail "clicks went on after the session ended: $(clicks_after "$log" "$stopped" | head -3)"
close_box "$box"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended with PipeWire"

echo "== PipeWire is back: the next press opens a new session"
start_pipewire
set_click_run "$window"
from=$(wc -l <"$log")
click_control "$window" Button1
sleep 2
! window_exists Project1 || fail "the new press was refused: $(box_text "$(wait_window Project1)")"
expect_click_run "$log" "$from" 500 550
echo "PASS: PipeWire's end is told in the box and stops the run; a new press after its return clicked $RUN_PRESSES times at the point"
