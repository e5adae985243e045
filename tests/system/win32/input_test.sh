#!/usr/bin/env bash
# The mouse module over the real Windows input services, under Wine on a
# virtual screen of the given size: cursor moves land exactly on their
# (clamped) targets, and button codes 1, 2, 4 reach a window under the cursor
# as the matching press and release while 0, 3 and 8 bring nothing.
#   input_test.sh win32|win64 WIDTHxHEIGHT INPUT_PROBE CLICK_RECORDER SCREENSHOT_DIR
source "$(dirname "$0")/wine_lib.sh"
build=$1 size=$2 probe=$3 recorder=$4 shots=$5
width=${size%x*} height=${size#*x}
use_build "$build" "$probe" "$recorder"

start_xvfb "$size"
start_openbox
start_wine
check_build_code "$probe"

echo "== cursor moves at $size"
moves=$SYSTEM_TEST_TMP/moves.txt
status=0
wine_run 60 "$probe" moves >"$moves" || status=$?
cat "$moves"
# The probe must have seen the screen it was given, or its targets prove little.
grep -qx "screen $width x $height" "$moves" || fail "Wine's screen is not $size"
[ "$status" -eq 0 ] || fail "moves missed their target pixels (status $status)"

echo "== button codes 0 1 2 3 4 8 over a window"
log=$SYSTEM_TEST_TMP/clicks.log
start_recorder "$recorder" 300 200 400 300 "$log"
recorder_ready "$log"
x=517 y=383
wine_run 30 "$probe" buttons "$x" "$y" || fail "the probe could not put the cursor on ($x, $y)"
six_events() { [ "$(recorded "$log" | wc -l)" -ge 6 ]; }
wait_for 10 six_events || true
sleep 0.5 # anything arriving late would show up out of order
expected=$(printf '%s\n' "left down $x $y" "left up $x $y" "right down $x $y" "right up $x $y" \
    "middle down $x $y" "middle up $x $y")
if ! diff <(echo "$expected") <(recorded "$log"); then
    fail "the window did not get exactly one press and release of buttons 1, 2, 4 at ($x, $y)"
fi
screenshot_region "$shots/input-$size.png" 250 150 500 400
echo "PASS: $build input at $size"
