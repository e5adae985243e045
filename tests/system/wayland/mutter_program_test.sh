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
check_click_run "$window" "$log"
[ "$(last_motion)" = "500 550" ] || fail "the run's move ended at '$(last_motion)', want 500 550"
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended during the test"
echo "PASS: on Mutter the position test landed exactly, the run clicked $PRESSES times at the point, none after"
