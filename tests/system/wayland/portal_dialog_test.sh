#!/usr/bin/env bash
# Project1 through the real desktop portal with GNOME's own back end on
# headless Mutter: the real consent dialog, answered as a person at the
# desktop answers it, with keystrokes (through Mutter's remote-desktop
# service, the only way to reach a native Wayland window here). The program
# sees the portal alone: its bus is a filtering proxy of the desktop's, so
# that it cannot take Mutter's own service instead.
#   Escape (declined): one line saying the request was declined, status 1,
#   no window. "Allow Remote Interaction" and "Share" (granted): the window
#   comes up, the position test lands exactly on the typed point of a native
#   window filling the monitor, and a click run clicks there at its rate.
#   A build with libei sends the pointer through the compositor's input
#   server, which the portal hands out (ConnectToEIS), not through the
#   portal's Notify calls (a build without it, through those);
#   positions land exactly at the monitor's corners too; when GNOME ends the
#   session mid-run, the clicks stop and a box says so.
#   portal_dialog_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/../x11/x11_lib.sh"
source "$(dirname "$0")/wayland_lib.sh"

build=$1
log=$SYSTEM_TEST_TMP/pointer.log
asked=$SYSTEM_TEST_TMP/asked.log
program_bus=$SYSTEM_TEST_TMP/program-bus
# X keysyms: Shift, Escape, Alt+i, Alt+s.
shift_key=ffe1 escape=ff1b allow_interaction=ffe9+69 share=ffe9+73

use_own_runtime_dir
start_session_bus desktop
start_pipewire
start_mutter 1920x1080 --xwayland
start_gnome_portal
spawn PROXY "${DESKTOP_RUN[@]}" xdg-dbus-proxy "$DBUS_SESSION_BUS_ADDRESS" "$program_bus" \
    --filter --talk=org.freedesktop.portal.Desktop
follow_into_desktop PROXY
wait_for 10 test -S "$program_bus" || fail "the program's bus proxy did not start"
# The portal hands the consent step (Start) to its back end, which shows
# the dialog then.
spawn MONITOR dbus-monitor "type='method_call',interface='org.freedesktop.impl.portal.RemoteDesktop',member='Start'" >"$asked"
wait_for 10 grep -q 'member=NameAcquired' "$asked" || fail "dbus-monitor did not start"
start_native_window "$build/wayland_click_target" "$log" --maximized
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window is $NATIVE_SIZE, want one filling the monitor"

# Succeeds once the back end has been asked for consent more than N times.
consent_asked_after() { # N
    [ "$(grep -c 'member=Start' "$asked" || true)" -gt "$1" ]
}

# Starts the program on the portal's bus and waits for the dialog it brings:
# the back end's Start, then a moment for the window to come up (on a busy
# machine it can take longer: the answers below are tried again).
start_program_until_dialog() { # NAME
    local calls
    calls=$(grep -c 'member=Start' "$asked" || true)
    DBUS_SESSION_BUS_ADDRESS=unix:path=$program_bus spawn "$1" "$build/Project1" 2>"$SYSTEM_TEST_TMP/$1.err"
    wait_for 30 consent_asked_after "$calls" || fail "$1: the portal asked no consent"
    sleep 3
}

# Types STEPs (mutter_keys') into the dialog. Each session's keyboard is a
# new device whose first key is lost: a Shift goes first.
answer_dialog() { # STEP...
    "$build/mutter_keys" key "$shift_key" wait 300 "$@" || fail "the keys did not reach Mutter: $*"
}

# Declined.
start_program_until_dialog DECLINED
for attempt in 1 2 3; do
    answer_dialog key "$escape"
    ! wait_for 5 sh -c "! kill -0 $SPAWNED_DECLINED" || break
done
! kill -0 "$SPAWNED_DECLINED" 2>/dev/null || fail "declined: the program still runs after $attempt Escapes"
status=0
wait "$SPAWNED_DECLINED" || status=$?
message=$(cat "$SYSTEM_TEST_TMP/DECLINED.err")
echo "declined (Escape tried $attempt times): status $status, '$message'"
[ "$status" -eq 1 ] || fail "declined: the program ended with status $status"
[ "$(wc -l <<<"$message")" -eq 1 ] || fail "declined: want one line, got: $message"
grep -q '^Project1: .*refused.*declined' <<<"$message" || fail "declined: the line does not say so: $message"
! window_exists "$(design caption)" || fail "declined: a window appeared"

# Granted: the switch, a moment for the dialog to take it, then Share.
# What the program asks of the portal's remote control from here on.
spawn CALLS dbus-monitor "type='method_call',interface='org.freedesktop.portal.RemoteDesktop'" >"$SYSTEM_TEST_TMP/calls.log"
wait_for 10 grep -q 'member=NameAcquired' "$SYSTEM_TEST_TMP/calls.log" || fail "dbus-monitor did not start"
start_program_until_dialog GRANTED
for attempt in 1 2 3; do
    answer_dialog key "$allow_interaction" wait 1000 key "$share"
    ! window=$(wait_window "$(design caption)" 10) || break
    kill -0 "$SPAWNED_GRANTED" 2>/dev/null || fail "granted: the program ended: $(cat "$SYSTEM_TEST_TMP/GRANTED.err")"
done
[ -n "$window" ] || fail "granted: no window after $attempt answers: $(cat "$SYSTEM_TEST_TMP/GRANTED.err")"
echo "granted (answered $attempt times)"
sleep 1
click_control "$window" CheckBox1
for point in "437 611" "0 0" "1919 0" "0 1079" "1919 1079"; do
    type_into "$window" Edit1 "${point% *}"
    type_into "$window" Edit2 "${point#* }"
    click_control "$window" Button1
    sleep 0.5
    [ "$(last_position "$log")" = "$point" ] || fail "granted: the position test went to ($(last_position "$log")), want ($point)"
done
! grep -q '^press' "$log" || fail "granted: the position test clicked"
click_run_at "$window" "$log" 500 550
if build_has_libei "$build"; then
    way="libei"
    grep -q 'member=ConnectToEIS' "$SYSTEM_TEST_TMP/calls.log" || fail "granted: the program did not ask the portal for its input server"
    ! grep -q 'member=NotifyPointer' "$SYSTEM_TEST_TMP/calls.log" ||
        fail "granted: the pointer went through the portal's Notify calls: $(grep -o 'member=NotifyPointer[A-Za-z]*' "$SYSTEM_TEST_TMP/calls.log" | sort | uniq -c)"
else
    way="the portal's calls"
    grep -q 'member=NotifyPointerButton' "$SYSTEM_TEST_TMP/calls.log" || fail "granted: the clicks did not go through the portal's calls"
fi

# GNOME ends the session mid-run: its portal back end, which made the
# session in Mutter, goes away (Mutter lets no other client stop it), and
# Mutter ends the session and its input connection, which tells the
# program. A build without libei is not told (seen with portal 1.20 on
# Mutter 48: no box within 10 s), so it is not asked here.
ended=""
if build_has_libei "$build"; then
    type_run "$window" 500 550 20 60000
    click_control "$window" Button1
    sleep 1
    [ "$(clicks_after "$log" 0 | grep -c '^press ' || true)" -gt "$RUN_PRESSES" ] || fail "the long run did not click"
    kill "$SPAWNED_GNOME_PORTAL"
    box=$(wait_window Project1 10) || fail "no message box titled Project1 appeared when GNOME ended the session"
    text=$(box_text "$box")
    echo "the box says: $(grep -v -e '^-*$' -e '^OK$' <<<"$text" | tr '\n' ' ')"
    grep -q -e 'ended the input connection' -e 'closed the remote-control session' <<<"$text" || fail "the box does not say the session ended: $text"
    stopped=$(wc -l <"$log")
    sleep 1
    [ -z "$(clicks_after "$log" "$stopped")" ] || fail "clicks went on after the session ended: $(clicks_after "$log" "$stopped" | head -3)"
    close_box "$box"
    kill -0 "$SPAWNED_GRANTED" 2>/dev/null || fail "the program ended with the session"
    ended="; its end mid-run told in a box"
fi
echo "PASS: the real dialog: Escape ends the program in one line; Allow and Share give a working program through $way (positions exact at the corners, $RUN_PRESSES clicks)$ended"
