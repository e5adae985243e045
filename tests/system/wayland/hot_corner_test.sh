#!/usr/bin/env bash
# Project1 on the real GNOME Shell, whose hot corner keeps two pointer
# barriers at the top left, where the pointer stands when the shell starts:
# one down the left edge and one along the top, each as long as the top bar
# is high. Every position test lands on the typed pixel of a native window
# filling the monitor from wherever the pointer stands: the first press
# after the shell starts (from the corner), then from the corner again, from
# points on either barrier, and from the other corners and edges, each
# first brought there by a position test of its own.
#   hot_corner_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
log=$SYSTEM_TEST_TMP/pointer.log

start_program_over_native gnome-shell "$log"
window=$PROGRAM_WINDOW
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window is $NATIVE_SIZE, want one filling the monitor"
click_control "$window" CheckBox1

came_from="the corner, where the shell starts it"
landing_context() {
    echo "the pointer came from $came_from; the overview is $(overview_is true && echo open || echo closed);" \
        "the program's window at $(read_client_geometry "$window"; echo "$CLIENT_X,$CLIENT_Y ${CLIENT_W}x$CLIENT_H"), X's pointer at $(pointer_position)"
}
expect_landing 1357 211 "$log" 1357 211 "the first press after the shell starts"

# From each point (brought there first) to a point slanting away from it.
while read -r fx fy tx ty; do
    came_from="($fx, $fy)"
    expect_landing "$fx" "$fy" "$log" "$fx" "$fy" "to the start point"
    expect_landing "$tx" "$ty" "$log" "$tx" "$ty" "from ($fx, $fy)"
done <<'POINTS'
0 0 1357 211
0 0 3 900
5 0 20 10
30 0 1000 5
0 5 700 300
0 25 2 1079
1919 0 1000 500
1919 1079 10 20
0 1079 600 2
960 1079 0 30
1919 540 30 0
POINTS
kill -0 "$SPAWNED_PROGRAM" 2>/dev/null || fail "the program ended"
echo "PASS: on GNOME Shell every position test landed on its pixel, the first after the shell's start and those from its hot corner's barriers and the other edges"
