#!/usr/bin/env bash
# Project1 on a GNOME session (headless Mutter with XWayland), driven as a
# user drives it: values typed into its window (an XWayland window), a
# position test and a click run. Its input goes through GNOME's remote-desktop
# service to a native Wayland window under the point, which records it.
#   mutter_program_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../x11/x11_lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

build=$1
log=$SYSTEM_TEST_TMP/target.log

use_runtime_dir
start_session_bus main
start_pipewire
start_mutter 1920x1080 --xwayland
start_wayland_target "$log"
spawn PROGRAM "$build/Project1"
window=$(wait_window 2013-11.11) || fail "the program's window did not appear"
sleep 1
xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the window does not ask to stay on top"

# Motion lines of the target: where the pointer went.
last_motion() { awk '$1 == "motion" { p = $2 " " $3 } END { print p }' "$log"; }

# Position test: the pointer lands exactly on the point, nothing clicks.
type_into "$window" Edit1 437
type_into "$window" Edit2 611
click_control "$window" CheckBox1
click_control "$window" Button1
wait_quiet "$log" 300 10 || true
[ "$(last_motion)" = "437 611" ] || fail "position test: the pointer is at '$(last_motion)', want 437 611"
! grep -q '^press ' "$log" || fail "position test: the target got clicks: $(grep '^press ' "$log")"

# A run: period 20 ms for 1000 ms clicks the target at the point.
type_into "$window" Edit1 500
type_into "$window" Edit2 550
type_into "$window" Edit5 20
type_into "$window" Edit6 1000
click_control "$window" CheckBox1
click_control "$window" Button1
sleep 2
wait_quiet "$log" 300 10 || true
presses=$(count_clicks "$log" press)
releases=$(count_clicks "$log" release)
echo "run of 1000 ms every 20 ms: $presses presses, $releases releases"
[ "$(last_motion)" = "500 550" ] || fail "the run's move ended at '$(last_motion)', want 500 550"
[ "$presses" -ge 45 ] && [ "$presses" -le 51 ] || fail "$presses left presses, want 45 to 51"
[ "$releases" -eq "$presses" ] || fail "$presses presses but $releases releases"
others=$(grep -E '^(press|release) ' "$log" | grep -v -E '^(press|release) 1 500 550 ' || true)
[ -z "$others" ] || fail "clicks elsewhere or with other buttons: $others"
first=$(awk '$1 == "press" {print $5; exit}' "$log")
last=$(awk '$1 == "press" {t = $5} END {print t}' "$log")
echo "first to last click: $(((last - first) / 1000)) ms"
[ $((last - first)) -le 1000000 ] || fail "clicks went on for $(((last - first) / 1000)) ms of a 1000 ms run"
sleep 1
[ "$(count_clicks "$log" press)" -eq "$presses" ] || fail "clicks arrived after the run had ended"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended during the test"
echo "PASS: on Mutter the position test landed exactly, the run clicked $presses times at the point, none after"
