#!/usr/bin/env bash
# Project1 on a Wayland desktop whose only way in is the desktop portal: its
# window on XWayland (headless Mutter), its bus one on which only the real
# xdg-desktop-portal and the tests' backend live. With neither GNOME's service
# nor a portal the program says why in one line and ends with status 1
# before any window appears. With the portal, the window comes up first and
# the consent step names it as the parent of the desktop's dialog (its X
# window, as the X server knows it). A user who says no sees a box over the
# window saying so, and the program carries on; the next press of Stat asks
# again, and a yes gives a working program: the position test and a click
# run reach the backend exactly as typed. When the desktop then closes the
# session during a run, the message box says so, the clicks stop, and the
# next press of Stat asks the desktop again and runs.
#   portal_program_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
backend_log=$SYSTEM_TEST_TMP/backend.log
answer=$SYSTEM_TEST_TMP/answer

start_compositor mutter 1920x1080
# The program's bus: no Mutter service there, and at first no portal either.
start_session_bus portal
run_program
expect_refusal "no way in" '^Project1: .*org.gnome.Mutter.RemoteDesktop.*org.freedesktop.portal.Desktop'

# Succeeds once the back end's log has, after line FROM, a session's Start
# and then a left press.
pressed_after_start() { # FROM
    lines_after "$backend_log" "$1" | awk '$1 == "Start" { started = 1 } started && $0 == "NotifyPointerButton button=272 state=1" { found = 1; exit } END { exit !found }'
}

echo refuse >"$answer"
start_portal 1920x1080 "$backend_log" "$answer"
spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
window=$(clicker_window) || fail "refused: no window came up for the dialog to stand over: $(cat "$backend_log")"
expect_loss_box "the user refused" 'refused remote control of the pointer (the request was declined); press Stat to ask again'
expect_dialog_parent refused "$window" "$(backend_dialog_parent "$backend_log")"
grep -q '^Close$' "$backend_log" || fail "the refused session was not closed: $(cat "$backend_log")"

# Granted at the next press: the program runs; what it sends arrives as
# typed.
echo grant >"$answer"
: >"$backend_log"
wait_settled "$window" || fail "the program's window did not settle"
type_into "$window" Edit1 437
type_into "$window" Edit2 611
click_control "$window" CheckBox1
click_control "$window" Button1
wait_for 5 lines_reach "$backend_log" 0 1 NotifyPointerMotionAbsolute || fail "the position test sent no move"
wait_quiet "$backend_log" 300 10 || true
# Each move goes twice (GNOME Shell's barriers stop the first at a slant
# off one of them).
moves=$(grep -c '^NotifyPointerMotionAbsolute ' "$backend_log" || true)
[ "$moves" -eq 2 ] || fail "the position test sent $moves moves, want the one move twice"
grep -q '^NotifyPointerMotionAbsolute stream=42 x=437 y=611$' "$backend_log" || fail "the move went elsewhere: $(grep Absolute "$backend_log")"
! grep -q '^NotifyPointerButton ' "$backend_log" || fail "the position test clicked"
expect_dialog_parent granted "$window" "$(backend_dialog_parent "$backend_log")"

set_click_run "$window"
click_control "$window" CheckBox1
click_control "$window" Button1
wait_for 10 lines_reach "$backend_log" 0 1 "NotifyPointerButton button=272 state=1" || fail "the run sent no press"
# Half a second without a line is 25 periods: a run that went on would show.
wait_quiet "$backend_log" 500 10 || fail "presses still arrive 10 s after a run of 1000 ms began"
presses=$(grep -c '^NotifyPointerButton button=272 state=1$' "$backend_log" || true)
releases=$(grep -c '^NotifyPointerButton button=272 state=0$' "$backend_log" || true)
expect_run_presses "$presses" "granted"
[ "$releases" -eq "$presses" ] || fail "$presses presses but $releases releases"
[ "$(grep -c '^NotifyPointerMotionAbsolute stream=42 x=437 y=611$' "$backend_log")" -eq 4 ] ||
    fail "the run's move did not go to 437 611: $(grep Absolute "$backend_log")"

echo "== the desktop closes the session during a run"
set_run "$window" 20 60000
from=$(line_count "$backend_log")
click_control "$window" Button1
wait_for 10 lines_reach "$backend_log" "$from" 1 "NotifyPointerButton button=272 state=1" || fail "the long run sent no press"
echo close >"$answer"
box=$(wait_window Project1 10) || fail "no message box titled Project1 appeared when the session closed"
text=$(box_text "$box")
echo "the box says: $(grep -v -e '^-*$' -e '^OK$' <<<"$text" | tr '\n' ' ')"
grep -q 'closed the remote-control session' <<<"$text" || fail "the box does not say the session closed: $text"
stopped=$(grep -c '^NotifyPointerButton button=272 state=1$' "$backend_log")
wait_quiet "$backend_log" 500 5 || fail "clicks went on after the session closed"
[ "$(grep -c '^NotifyPointerButton button=272 state=1$' "$backend_log")" -eq "$stopped" ] ||
    fail "clicks went on after the session closed"
close_box "$box"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended after the session closed"

echo "== the next press of Stat asks the desktop again"
echo grant >"$answer"
: >"$backend_log"
set_click_run "$window"
click_control "$window" Button1
wait_for 10 lines_reach "$backend_log" 0 1 "NotifyPointerButton button=272 state=1" || fail "the press after the new grant sent no click"
wait_quiet "$backend_log" 500 10 || fail "presses still arrive 10 s after a run of 1000 ms began"
[ "$(grep -c '^Start ' "$backend_log")" -eq 1 ] || fail "the press did not ask the desktop again: $(head -5 "$backend_log")"
again=$(grep -c '^NotifyPointerButton button=272 state=1$' "$backend_log" || true)
expect_run_presses "$again" "after the new grant"
grep -q '^NotifyPointerMotionAbsolute stream=42 x=437 y=611$' "$backend_log" || fail "the new session's move went elsewhere"

echo "== the portal stops answering during a run"
set_run "$window" 20 60000
from=$(line_count "$backend_log")
click_control "$window" Button1
wait_for 10 lines_reach "$backend_log" "$from" 1 "NotifyPointerButton button=272 state=1" || fail "the run sent no press"
kill -STOP "$SPAWNED_PORTAL"
if ! expect_loss_box "the portal did not answer" 'the desktop portal refused a pointer event: no answer in 3000 ms'; then
    kill -CONT "$SPAWNED_PORTAL"
    fail "no message box titled Project1 appeared while the portal did not answer"
fi
kill -CONT "$SPAWNED_PORTAL"

echo "== the portal goes away during a run"
# The stalled portal, running again, still hands on what it held, to the
# session the stall lost, even after the press of Stat: the run that goes
# on is the new session's, whose press follows its Start.
from=$(line_count "$backend_log")
click_control "$window" Button1
wait_for 10 pressed_after_start "$from" || fail "the run after the stall sent no press in a new session: $(lines_after "$backend_log" "$from" | uniq -c | tail -5)"
stop_spawned "$SPAWNED_PORTAL"
expect_loss_box "the portal went away" 'the desktop portal went away' || fail "no message box titled Project1 appeared when the portal went away"
stopped=$(grep -c '^NotifyPointerButton button=272 state=1$' "$backend_log")
wait_quiet "$backend_log" 500 5 || fail "clicks went on after the portal went away"
[ "$(grep -c '^NotifyPointerButton button=272 state=1$' "$backend_log")" -eq "$stopped" ] || fail "clicks went on after the portal went away"
echo "PASS: the consent step names the program's window; a refusal is told in a box over it; granted at the next press, the position test and $presses clicks reached the portal as typed; a session closed by the desktop, a portal that stops answering and one that goes away are told in the box; a new press asks again"
