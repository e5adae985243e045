#!/usr/bin/env bash
# The mouse module over the real X11 services, on a screen of the given size:
# MoveCursorTo lands the X pointer exactly on targets across the screen, its
# corners and far off it (on the nearest edge point), and each button code
# reaches a plain window under the pointer as the matching X button.
#   input_test.sh BUILD_DIR WIDTHxHEIGHT
source "$(dirname "$0")/../lib.sh"
use_x11_session "$1"

build=$1
size=$2
width=${size%x*}
height=${size#*x}
probe=$build/x11_input_probe

start_xvfb "$size"
start_openbox

read -r mx my mw mh < <("$probe" monitor)
[ "$mx $my $mw $mh" = "0 0 $width $height" ] || fail "primary monitor is '$mx $my $mw $mh', want 0 0 $width $height"

# Targets: the shared ones on a screen, and a grid every 97 by 89 pixels.
read -r -a targets <<<"$(screen_targets "$width" "$height" 97 89 | tr '\n' ' ')"

errors=0
moves=0
while read -r tx ty px py; do
    ex=$(clamp "$tx" 0 $((width - 1)))
    ey=$(clamp "$ty" 0 $((height - 1)))
    moves=$((moves + 1))
    if [ "$px $py" != "$ex $ey" ]; then
        echo "target ($tx, $ty): pointer at ($px, $py), want ($ex, $ey)" >&2
        errors=$((errors + 1))
    fi
done < <("$probe" move "${targets[@]}")
[ "$moves" -eq $((${#targets[@]} / 2)) ] || fail "the probe reported $moves of $((${#targets[@]} / 2)) moves"
[ "$errors" -eq 0 ] || fail "$errors of $moves moves missed their pixel on $size"

# The pointer as xdotool, a separate client, sees it after the last move.
"$probe" move 1234 567 >/dev/null
[ "$(pointer_position)" = "1234 567" ] || fail "xdotool sees the pointer at $(pointer_position), want 1234 567"

# Buttons: a plain window under the pointer logs what reaches it.
log=$SYSTEM_TEST_TMP/clicks.log
spawn TARGET "$build/x11_click_target" --geometry 200x200+1100+450 --undecorated --output "$log" --title input-target
wait_window input-target >/dev/null || fail "the click target did not appear"
"$probe" move 1200 550 >/dev/null
# Codes that name no button bring nothing; left, right, middle (the
# module's own codes) arrive as the buttons X numbers 1, 3, 2.
"$probe" click 0 3 8
"$probe" click left 0 right 3 middle 8
wait_for 5 lines_reach "$log" 0 6 press release || true
expected="press 1 1200 550
release 1 1200 550
press 3 1200 550
release 3 1200 550
press 2 1200 550
release 2 1200 550"
actual=$(cut -d' ' -f1-4 "$log")
if [ "$actual" != "$expected" ]; then
    printf 'clicks seen:\n%s\nwanted:\n%s\n' "$actual" "$expected" >&2
    fail "button codes did not arrive as the matching X buttons"
fi
# A button the pointer does not have is refused by the server: the refusal
# is counted, once for the press and once for the release, the process goes
# on, and the buttons sent after it, unanswered as they are, are not blamed
# for it and arrive.
from=$(line_count "$log")
refused=$("$probe" buttons 40 1 3) || fail "the probe ended on a refused button"
[ "$refused" = "refused 2" ] || fail "want 'refused 2' for the press and release of button 40, got '$refused'"
wait_for 5 lines_reach "$log" "$from" 4 press release || true
expected="press 1 1200 550
release 1 1200 550
press 3 1200 550
release 3 1200 550"
actual=$(lines_after "$log" "$from" press release | cut -d' ' -f1-4)
[ "$actual" = "$expected" ] || fail "after a refused button: clicks seen '$actual', want '$expected'"
echo "PASS: $moves moves exact on $size; left, right, middle arrived as X buttons 1 3 2, codes 0 3 8 brought nothing;" \
    "a refused button was counted and the buttons after it arrived"
