#!/usr/bin/env bash
# The mouse module over the input services a headless compositor offers
# (sway: the wlroots virtual pointer; KWin: KDE's fake input): every move
# lands exactly on its pixel of a native window that fills the output,
# corners and far-off targets (on the nearest edge point) included, and each
# button code reaches it as the matching button. At scale 2 the primary
# screen is the output's logical size, half its mode, and so are the pixels.
#   input_test.sh BUILD_DIR sway|kwin [SCALE]
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

build=$1
kind=$2
scale=${3:-1}
width=$((1920 / scale))
height=$((1080 / scale))
probe=$build/wayland_input_probe
log=$SYSTEM_TEST_TMP/pointer.log

start_compositor "$kind" "1920x1080@$scale" "$probe"
# The buttons come from probe runs of their own: the seat keeps a pointer
# between them, so that the window keeps its own.
hold_seat_pointer "$probe"
start_native_window "$build/wayland_click_target" "$log" --fullscreen
[ "$NATIVE_SIZE" = "$width $height" ] || fail "the native window is $NATIVE_SIZE, want one filling the output"

[ "$("$probe" screen)" = "$width $height" ] || fail "the services report a primary screen of $("$probe" screen)"

# Targets: the shared ones on a screen, and a grid every 97 by 89 pixels.
read -r -a targets <<<"$(screen_targets "$width" "$height" 97 89 | tr '\n' ' ')"

# Each target as the window should see it: on the output's nearest pixel,
# and no motion when that is where the pointer already stands.
expected=()
previous=""
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    point="$(clamp "${targets[i]}" 0 $((width - 1))) $(clamp "${targets[i + 1]}" 0 $((height - 1)))"
    [ "$point" = "$previous" ] || expected+=("$point")
    previous=$point
done

# Somewhere else first, so that the first target is a motion of its own.
# The probe returns once the compositor has sent the motion; the window
# logs it when it gets to it, so the log is counted from once it has.
"$probe" move 7 9
wait_for 5 seen_at "$log" 7 9 || fail "the window saw the pointer at ($(last_position "$log")), want (7 9)"
from=$(wc -l <"$log")
"$probe" move "${targets[@]}"
wait_for 5 lines_reach "$log" "$from" "${#expected[@]}" motion || true
mapfile -t seen < <(lines_after "$log" "$from" motion | pixels)
errors=0
for ((i = 0; i < ${#expected[@]}; i++)); do
    if [ "${seen[i]:-none}" != "${expected[i]}" ]; then
        echo "move $((i + 1)): the window saw the pointer at (${seen[i]:-none}), want (${expected[i]})" >&2
        errors=$((errors + 1))
    fi
done
# Motions beyond the moves are told apart from misses.
extra=""
if [ "${#seen[@]}" -gt "${#expected[@]}" ]; then
    extra=", and $((${#seen[@]} - ${#expected[@]})) motions came after the last move: $(printf '(%s) ' "${seen[@]:${#expected[@]}}")"
fi
if [ "$errors" -gt 0 ] || [ -n "$extra" ]; then
    fail "$errors of ${#expected[@]} moves missed their pixel on $kind$extra"
fi

# Buttons: codes that name no button bring nothing; left, right, middle
# (the module's own codes) arrive as the buttons the window numbers 1, 3, 2.
bx=$((width * 5 / 8))
by=$((height / 2 + 10))
"$probe" move "$bx" "$by"
from=$(wc -l <"$log")
"$probe" click 0 3 8
"$probe" click left 0 right 3 middle 8
wait_for 5 lines_reach "$log" "$from" 6 press release || true
expected_buttons=$(printf '%s\n' "press 1 $bx $by" "release 1 $bx $by" "press 3 $bx $by" "release 3 $bx $by" \
    "press 2 $bx $by" "release 2 $bx $by")
actual=$(lines_after "$log" "$from" press release | cut -d' ' -f1-4)
if [ "$actual" != "$expected_buttons" ]; then
    printf 'buttons seen:\n%s\nwanted:\n%s\n' "$actual" "$expected_buttons" >&2
    fail "button codes did not arrive as the matching buttons on $kind"
fi
echo "PASS: ${#expected[@]} moves exact on $kind (${width}x$height logical pixels, scale $scale); left, right, middle arrived as buttons 1 3 2, codes 0 3 8 brought nothing"
