#!/usr/bin/env bash
# Every click lands on the typed pixel in every client, whether it rounds
# the compositor's position to whole pixels (a native Qt Widgets window) or
# floors it (the tests' raw Wayland window), at the output's scale: the
# position lies in the first half of the pixel. Corners, the last pixel of
# an output next to another and the first pixel of that other output
# included. Each window fills each output in turn, of two side by side
# at the same scale.
#   typed_pixel_test.sh BUILD_DIR sway|labwc|kwin SCALE
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

build=$1
kind=$2
scale=$3
probe=$build/wayland_input_probe
# Logical pixels of a 1920x1080 output at this scale.
width=$(awk -v s="$scale" 'BEGIN { print int(1920 / s) }')
height=$(awk -v s="$scale" 'BEGIN { print int(1080 / s) }')
export QT_QPA_PLATFORM=wayland

# The outputs' left edges and names.
outputs=(0 "$width")
if [ "$kind" = sway ]; then
    names=(HEADLESS-1 HEADLESS-2)
    start_compositor sway "1920x1080@$scale" "$probe"
    sway_command create_output
    sway_command output HEADLESS-2 mode 1920x1080 scale "$scale" position "$width" 0
elif [ "$kind" = labwc ]; then
    names=(HEADLESS-1 HEADLESS-2)
    LABWC_OUTPUTS=2 start_compositor labwc "1920x1080@$scale" "$probe"
else
    names=(Virtual-0 Virtual-1)
    KWIN_OUTPUTS=2 start_compositor kwin "1920x1080@$scale" "$probe"
    # KWin 6 scales only the first of its virtual outputs, the one its
    # output settings name.
    "$build/kde_outputs" Virtual-1 scale "$scale" Virtual-1 position "$width" 0 || fail "KWin refused the second output"
    want="Virtual-0 0 0 1920 1080 $scale on,Virtual-1 $width 0 1920 1080 $scale on,"
    [ "$("$build/kde_outputs" list | tr '\n' ,)" = "$want" ] ||
        fail "KWin's outputs are $("$build/kde_outputs" list | tr '\n' ,), want $want"
fi
# Each click comes from a probe run of its own: the seat keeps a pointer
# between them, so that the windows keep theirs.
hold_seat_pointer "$probe"

# The targets on the output whose left edge is at $1: its corners, the typed
# point users saw go wrong, and points across it.
targets_on() {
    local left=$1
    echo "$left 0" "$((left + width - 1)) $((height - 1))" "$((left + width - 1)) 0" "$left $((height - 1))" \
        "$((left + 1)) 1" "$((left + width / 2)) $((height / 2))" "$((left + width / 3 + 1)) $((height / 3 + 1))" \
        "$((left + 957)) 211" "$((left + 501)) $((height - 2))"
}

# Clicks each target once: a move, then a left click where it went, all in
# one start of the probe; waits until window log LOG has seen as many presses.
click_targets() { # LOG POINT...
    local log=$1
    shift
    # shellcheck disable=SC2046 # each "X Y" is two arguments
    "$probe" tap $(printf '%s ' "$@") >/dev/null
    wait_for 5 lines_reach "$log" 0 $# press || true
}

# One window fills output $2, and sees the clicks on its targets; it logs
# the pixel it saw (the raw window floors, Qt rounds), and the raw window its
# exact position too, which must round to the same pixel.
check_window() { # PROGRAM OUTPUT
    local program=$1 i=$2 log=$SYSTEM_TEST_TMP/$1-$2.log point want seen targets=() screen=()
    # The raw window asks for full screen on no output in particular: sway
    # opens it on the focused output, KWin and labwc on the pointer's. Qt
    # asks for its own screen, the primary unless told.
    [ "$kind" != sway ] || sway_command focus output "${names[i]}"
    [ "$kind" = sway ] || "$probe" move $((outputs[i] + 100)) 100 >/dev/null
    [ "$program" != qt_click_target ] || screen=(--screen "${names[i]}")
    start_native_window "$build/$program" "$log" --fullscreen "${screen[@]}"
    # sway may open it where the focus was before: it is put in its place.
    [ "$kind" != sway ] || sway_window_command "$SPAWNED_NATIVE" "move container to output ${names[i]}, fullscreen enable"
    # Qt may show the window at a size of its own before full screen.
    wait_for 5 grep -q "^ready $width $height\$" "$log" || fail "$program is $NATIVE_SIZE, want $width $height"
    mapfile -t targets < <(targets_on "${outputs[i]}" | tr ' ' '\n' | paste -d' ' - -)
    # A fresh window hears of the seat's pointer with the first motion over
    # it: moves that are not targets come first, until it has seen one.
    for point in "7 9" "9 7" "7 9" "9 7" "7 9"; do
        "$probe" move $((outputs[i] + ${point% *})) "${point#* }" >/dev/null
        wait_for 1 grep -q '^enter' "$log" && break
    done
    grep -q '^enter' "$log" || fail "$program never saw the pointer come onto it"
    click_targets "$log" "${targets[@]}"
    want=""
    for point in "${targets[@]}"; do
        want+="$((${point% *} - outputs[i])) ${point#* },"
    done
    seen=$(lines_after "$log" 0 press | cut -d' ' -f3,4 | tr '\n' ',')
    [ "$seen" = "$want" ] || fail "$program on the output at ${outputs[i]}: saw '$seen', want '$want'"
    if [ "$program" = wayland_click_target ]; then
        seen=$(awk '$1 == "press" { printf "%d %d,", $6 + 0.5, $7 + 0.5 }' "$log")
        [ "$seen" = "$want" ] || fail "the raw window's exact positions round to '$seen', want '$want'"
    fi
    stop_spawned "$SPAWNED_NATIVE"
}

for i in "${!outputs[@]}"; do
    check_window qt_click_target "$i"
    check_window wayland_click_target "$i"
done
echo "PASS: on $kind at scale $scale (${width}x$height logical pixels, ${#outputs[@]} output(s)) a Qt window and the raw window saw every click on the typed pixel"
