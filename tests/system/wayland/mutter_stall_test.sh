#!/usr/bin/env bash
# Project1 on headless Mutter that stops answering for 2 s during a 1 ms run
# (as a desktop does under heavy load): the pointer events wait for Mutter
# instead of piling up on the session bus until the bus refuses them, no
# message box appears, and once Mutter goes on the clicks land at the point
# again, each press released. Stopped for half a second in a run of 20 ms
# clicks, it costs the run no clicks. Mutter stopped for longer than the program
# waits for an answer (3 s) is a loss, told in the box; the next press of
# Stat opens a new session, whose run clicks at the point.
#   mutter_stall_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
log=$SYSTEM_TEST_TMP/pointer.log
stall_seconds=2

start_program_over_native mutter "$log"
window=$PROGRAM_WINDOW

run_ms=8000
type_run "$window" 500 550 1 "$run_ms"
click_control "$window" Button1
run_start=$EPOCHREALTIME
wait_for 10 lines_reach "$log" 0 1 press || fail "the run did not click before Mutter stopped"
echo "== Mutter stops for $stall_seconds s"
kill -STOP "$SPAWNED_MUTTER"
sleep "$stall_seconds"
# Mutter sends nothing to the target while it is stopped.
resumed=$(wc -l <"$log")
kill -CONT "$SPAWNED_MUTTER"
wait_for 5 lines_reach "$log" "$resumed" 1 press || fail "no click landed after Mutter went on"
! window_exists Project1 || fail "Mutter's pause was taken for a loss: $(box_text "$(wait_window Project1)")"
# The rest of the run, and the events that waited, reach the target. The
# run clicks every millisecond until its length has passed, which nothing
# outside the program shows: that long, then until the target hears nothing
# more. A box for a pause taken as a loss (the program waits 3 s for an
# answer) would have come by then.
sleep "$(awk -v start="$run_start" -v now="$EPOCHREALTIME" -v ms="$run_ms" 'BEGIN { s = start + ms / 1000 - now; printf "%.3f", (s > 0 ? s : 0) }')"
wait_quiet "$log" 300 10 || fail "the target kept getting events after the run"
! window_exists Project1 || fail "the run ended in a loss: $(box_text "$(wait_window Project1)")"
clicks=$(lines_after "$log" 0 press release)
presses=$(grep -c '^press ' <<<"$clicks" || true)
releases=$(grep -c '^release ' <<<"$clicks" || true)
after=$(lines_after "$log" "$resumed" press | wc -l)
[ "$releases" -eq "$presses" ] || fail "$presses presses but $releases releases"
others=$(grep -v -E '^(press|release) 1 500 550 ' <<<"$clicks" || true)
[ -z "$others" ] || fail "clicks elsewhere or with other buttons: $(head -3 <<<"$others")"
# Press and release alternate: none overtook another while they waited.
order=$(awk '{ print $1 }' <<<"$clicks" | uniq -c | awk '$1 != 1' | head -3)
[ -z "$order" ] || fail "presses and releases out of turn: $order"
echo "a $stall_seconds s pause delayed the clicks: $presses presses, each released, at the point, $after of them after the pause"

echo "== Mutter stops for half a second just after a run's first press"
# As it does on its own on a loaded machine: the events wait and come in a
# burst, and the run loses no ticks (the program does not stop to wait).
from=$(wc -l <"$log")
type_click_run "$window" 500 550
click_control "$window" Button1
wait_for 10 lines_reach "$log" "$from" 1 press || fail "the run did not click before Mutter stopped"
kill -STOP "$SPAWNED_MUTTER"
sleep 0.5
kill -CONT "$SPAWNED_MUTTER"
expect_click_run "$log" "$from" 500 550

echo "== Mutter stops for 5 s: it no longer answers in time"
set_run "$window" 1 8000
click_control "$window" Button1
from=$(wc -l <"$log")
wait_for 10 lines_reach "$log" "$from" 1 press || fail "the second run did not click before Mutter stopped"
kill -STOP "$SPAWNED_MUTTER"
sleep 5
kill -CONT "$SPAWNED_MUTTER"
expect_loss_box "GNOME did not answer" "GNOME's remote-desktop service refused a pointer event" ||
    fail "no message box titled Project1 appeared when Mutter did not answer"

echo "== the next press of Stat opens a new session"
# Its pointer is new to the desktop's windows, and Mutter 48 tells a window
# of a pointer only when it moves: the run must click at the point all the
# same, from the press that opened the session. First the events that
# waited in the lost session while Mutter was stopped have landed.
wait_quiet "$log" 500 15 || fail "clicks of the lost session still arrive 15 s after the loss"
set_click_run "$window"
from=$(wc -l <"$log")
click_control "$window" Button1
wait_for 10 lines_reach "$log" "$from" 1 press ||
    fail "the press after the loss did not click (the native window saw: $(lines_after "$log" "$from" | head -3 | tr '\n' ' '))"
# The press opens the new session once the lost one has sent what waited,
# a release above all (no button is left down): its last press's release
# may come first, and is not the new run's.
first=$(awk -v from="$from" 'NR > from && $1 == "press" { print NR - 1; exit }' "$log")
released=$(sed -n "$((from + 1)),${first}p" "$log" | grep -c '^release ' || true)
[ "$released" -le 1 ] || fail "$released releases came before the first press after the loss"
expect_click_run "$log" "$first" 500 550
! window_exists Project1 || fail "the press after the loss was refused: $(box_text "$(wait_window Project1)")"
echo "PASS: a $stall_seconds s pause of Mutter in a 1 ms run delayed the clicks; a 5 s pause was told as a loss, and the next press clicked $RUN_PRESSES times at the point"
