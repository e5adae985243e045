#!/usr/bin/env bash
# The mouse module over the desktop portal: the real xdg-desktop-portal
# between it and a backend of the tests' own, which grants the request,
# shares one monitor of the given size and logs every call it is handed.
# The whole conversation is checked: the session's set-up (a pointer, to
# be remembered where the portal can, one monitor), each move mapped exactly
# onto the monitor's pixels (the nearest edge point for targets off it),
# each button code as its Linux button, and the session closed at the end.
#   portal_input_test.sh BUILD_DIR WIDTHxHEIGHT
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

build=$1
size=$2
width=${size%x*}
height=${size#*x}
backend_log=$SYSTEM_TEST_TMP/backend.log
answer=$SYSTEM_TEST_TMP/answer

use_own_runtime_dir
start_session_bus main
echo grant >"$answer"
start_portal "$size" "$backend_log" "$answer"

targets=(
    0 0   $((width - 1)) $((height - 1))   500 550   $((width / 3)) $((height / 3))   1 1
    -5 300   "$width" "$height"   2147483647 -2147483648
)
steps=(size)
# The probe has no window for a dialog to stand over: it names none.
# A portal whose RemoteDesktop is version 2 or later can remember the
# grant: the module asks it to, until revoked (persist mode 2). Debian 12's
# portal (1.16) is version 1, Debian 13's (1.20) version 2.
portal_version=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.portal.RemoteDesktop string:version | awk '{ print $NF }')
persist=
[ "$portal_version" -lt 2 ] || persist=" persist_mode=2"
expected="CreateSession
SelectDevices types=2$persist
SelectSources types=1 multiple=0
Start parent_window="
# A build with libei then asks for the compositor's input server where the
# portal's remote control offers it (version 2 and later); the tests'
# backend has none to give, and the calls below carry the pointer.
version=$(dbus-send --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.portal.RemoteDesktop string:version | awk '/uint32/ { print $3 }')
if build_has_libei "$build" && [ "${version:-0}" -ge 2 ]; then
    expected+="
ConnectToEIS"
fi
expected+="
NotifyPointerMotion dx=0 dy=0"
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    tx=${targets[i]}
    ty=${targets[i + 1]}
    steps+=(move "$tx" "$ty" click left)
    # Each move comes twice (GNOME Shell's barriers stop the first at a
    # slant off one of them).
    point="stream=42 x=$(clamp "$tx" 0 $((width - 1))) y=$(clamp "$ty" 0 $((height - 1)))"
    expected+="
NotifyPointerMotionAbsolute $point
NotifyPointerMotionAbsolute $point
NotifyPointerButton button=272 state=1
NotifyPointerButton button=272 state=0"
done
# Codes 0, 3, 8 name no button.
steps+=(click 0 click right click 3 click middle click 8)
expected+="
NotifyPointerButton button=273 state=1
NotifyPointerButton button=273 state=0
NotifyPointerButton button=274 state=1
NotifyPointerButton button=274 state=0
Close"

probe_size=$("$build/remote_desktop_probe" portal "${steps[@]}") || fail "the probe was refused"
[ "$probe_size" = "$width $height" ] || fail "the module sees a screen of '$probe_size', want $width $height"
wait_quiet "$backend_log" 300 10 || true
if [ "$(cat "$backend_log")" != "$expected" ]; then
    diff <(echo "$expected") "$backend_log" >&2 || true
    fail "the backend was handed something else than expected"
fi

# The portal hands each call on from a thread of its own, so calls sent
# while an earlier one is unanswered can reach the backend before it (seen on
# portal 1.16 with only two in flight, a few in a thousand). A long burst
# of moves to distinct points, each followed by a click, must arrive exactly
# in the order sent, each press before its release.
burst=500
steps=()
expected=
for ((i = 1; i <= burst; i++)); do
    steps+=(move "$i" "$i" click left)
    expected+="NotifyPointerMotionAbsolute stream=42 x=$i y=$i
NotifyPointerMotionAbsolute stream=42 x=$i y=$i
NotifyPointerButton button=272 state=1
NotifyPointerButton button=272 state=0
"
done
: >"$backend_log"
"$build/remote_desktop_probe" portal "${steps[@]}" >/dev/null || fail "the probe was refused for the burst"
wait_quiet "$backend_log" 300 10 || true
if ! diff <(printf '%s' "$expected") <(grep -a -e '^NotifyPointerMotionAbsolute ' -e '^NotifyPointerButton ' "$backend_log") >"$SYSTEM_TEST_TMP/burst.diff"; then
    head -20 "$SYSTEM_TEST_TMP/burst.diff" >&2
    fail "a burst of $burst moves with clicks did not reach the backend in the order sent"
fi
echo "PASS: through the real portal (RemoteDesktop version $portal_version) on $size: $((${#targets[@]} / 2)) exact moves with clicks, button codes mapped, session closed; $burst moves with clicks back to back in order"
