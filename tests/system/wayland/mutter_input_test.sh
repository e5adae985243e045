#!/usr/bin/env bash
# The mouse module over GNOME's remote-desktop service, on headless Mutter
# with one monitor of the given size: the stream tells that size, a move and
# a click land exactly on targets across the monitor, its corners and far off
# it (on the nearest edge point) in a native Wayland window, and each button
# code arrives as the matching button.
#   mutter_input_test.sh BUILD_DIR WIDTHxHEIGHT
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

build=$1
size=$2
width=${size%x*}
height=${size#*x}
log=$SYSTEM_TEST_TMP/target.log

use_own_runtime_dir
start_session_bus main
start_pipewire
start_mutter "$size"
start_native_window "$build/wayland_click_target" "$log" --fullscreen

[ "$("$build/remote_desktop_probe" mutter size)" = "$width $height" ] || fail "the stream's size is not $width $height"

# Targets: the shared ones on a screen, and a grid coarser than the other
# input tests' (each target here is a click too).
read -r -a targets <<<"$(screen_targets "$width" "$height" 197 179 | tr '\n' ' ')"

steps=()
expected=""
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    tx=${targets[i]}
    ty=${targets[i + 1]}
    steps+=(move "$tx" "$ty" click left)
    expected+="$(clamp "$tx" 0 $((width - 1))) $(clamp "$ty" 0 $((height - 1)))"$'\n'
done
# This seat has no mouse of its own: it gains the session's pointer a moment
# after the session starts, and the window can take events only from then
# on. A user's first press of "Stat" comes much later; the probe waits.
settle=(wait 200)
from=$(wc -l <"$log")
"$build/remote_desktop_probe" mutter "${settle[@]}" "${steps[@]}" wait 300 || fail "the probe failed"
wait_quiet "$log" 300 10 || fail "the target kept getting events"
actual=$(lines_after "$log" "$from" "press 1" | cut -d' ' -f3,4)
moves=$((${#targets[@]} / 2))
if [ "$actual" != "${expected%$'\n'}" ]; then
    diff <(echo "${expected%$'\n'}") <(echo "$actual") | head -20 >&2
    fail "clicks did not land on the targets' pixels on $size"
fi
releases=$(lines_after "$log" "$from" "release 1" | wc -l)
[ "$releases" -eq "$moves" ] || fail "$moves presses but $releases releases"

# Button codes: left, right, middle (the module's own codes) arrive as
# the buttons X numbers 1, 3, 2; 0, 3, 8 bring nothing.
from=$(wc -l <"$log")
"$build/remote_desktop_probe" mutter "${settle[@]}" move 700 400 click 0 click 3 click 8 click left click 0 click right click 3 click middle click 8 wait 300
wait_quiet "$log" 300 10 || fail "the target kept getting events"
actual=$(lines_after "$log" "$from" press release | cut -d' ' -f1-4)
wanted="press 1 700 400
release 1 700 400
press 3 700 400
release 3 700 400
press 2 700 400
release 2 700 400"
[ "$actual" = "$wanted" ] || fail "button codes arrived as: $actual"
echo "PASS: $moves clicks exact on $size through Mutter's remote desktop; left, right, middle arrived as buttons 1 3 2, codes 0 3 8 brought nothing"
