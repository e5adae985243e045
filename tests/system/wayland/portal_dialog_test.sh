#!/usr/bin/env bash
# Project1 through the real desktop portal with GNOME's own back end on
# headless Mutter: the real consent dialog, answered as a person at the
# desktop answers it, with keystrokes (through Mutter's remote-desktop
# service, the only way to reach a native Wayland window here). The program
# sees the portal alone: its bus is a filtering proxy of the desktop's, so
# that it cannot take Mutter's own service instead.
#   The program's window comes up first, and the consent step names it as
#   the dialog's parent (its X window, as the X server knows it), which
#   GNOME's back end passes on to Mutter: the dialog stands over it.
#   Escape (declined): a box over the window says the request was declined,
#   the program carries on, no token is kept. "Allow Remote Interaction" and
#   "Share" (granted): the position test lands exactly on the
#   typed point of a native window filling the monitor, a click run clicks
#   there at its rate, and the portal's token is kept (mode 0600).
#   Remembered: the next start opens with no dialog and clicks there; the
#   token the portal returns is written again. A token file that is corrupt, one
#   the portal refuses or no longer knows, or a folder in its place: the
#   dialog again, and once granted a good token in the file (the folder
#   cannot be replaced: the program says so in one line and works).
#   A build with libei sends the pointer through the compositor's input
#   server, which the portal hands out (ConnectToEIS), not through the
#   portal's Notify calls (a build without it, through those); positions
#   land exactly at the monitor's corners too; when GNOME ends the session
#   mid-run, the clicks stop and a box says so.
#   portal_dialog_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
log=$SYSTEM_TEST_TMP/pointer.log
program_bus=$SYSTEM_TEST_TMP/program-bus
token_file=$XDG_STATE_HOME/Project1/portal-restore-token

use_own_runtime_dir
start_gnome_desktop
start_portal_proxy PROXY "$program_bus"
# GNOME Shell's top bar stays above a maximized window: there the native
# window is full screen, to fill the monitor.
native_state=--maximized
[ "${GNOME_COMPOSITOR:-mutter}" != gnome-shell ] || native_state=--fullscreen
start_native_window "$build/wayland_click_target" "$log" "$native_state"
[ "$NATIVE_SIZE" = "1920 1080" ] || fail "the native window is $NATIVE_SIZE, want one filling the monitor"

start_program() { # NAME
    start_portal_program "$1" "$program_bus"
}

# Ends program NAME and waits for its window to go.
stop_program() { # NAME
    local pid
    pid=$(eval echo "\$SPAWNED_$1")
    kill "$pid"
    wait "$pid" || true
    wait_for 10 sh -c "! kill -0 $pid" || fail "$1 did not end"
    wait_for 10 no_program_window || fail "$1: its window stayed"
}

no_program_window() {
    ! window_exists "$(design caption)"
}

# The last point the program asked the portal to move the pointer to
# (NotifyPointerMotionAbsolute's two doubles): "X Y".
last_asked_move() {
    awk '/member=NotifyPointerMotionAbsolute/ { n = 0; got = ""; in_move = 1; next }
         /^method call / { in_move = 0 }
         in_move && $1 == "double" { got = got (n++ ? " " : "") $2; if (n == 2) { last = got; in_move = 0 } }
         END { print last }' "$SYSTEM_TEST_TMP/calls.log"
}

# The position test of program NAME's window to X Y lands there. On a busy
# machine the way from the press of Stat through the portal and the desktop
# to the native window takes seconds, so each step is waited for as it shows:
# a build without libei asks the portal for the move on the bus first, which
# also tells whether the program or the desktop lost a move.
expect_position() { # NAME X Y
    if ! build_has_libei "$build"; then
        wait_for 10 asked_move_to "$2" "$3" ||
            fail "$1: the program did not ask the portal to move to ($2 $3) (last asked: ($(last_asked_move))): $(cat "$SYSTEM_TEST_TMP/${1^^}.err")"
    fi
    wait_for 10 seen_at "$log" "$2" "$3" ||
        fail "$1: the position test went to ($(last_position "$log")), want ($2 $3)"
}

asked_move_to() { # X Y
    [ "$(last_asked_move)" = "$1 $2" ]
}

# In the program's $window: the position test lands exactly on X Y and
# clicks nothing, then a click run clicks at RUN_X RUN_Y.
try_program() { # WHAT X Y RUN_X RUN_Y
    local from
    wait_settled "$window" || fail "$1: the program's window did not settle"
    from=$(wc -l <"$log")
    click_control "$window" CheckBox1
    type_into "$window" Edit1 "$2"
    type_into "$window" Edit2 "$3"
    click_control "$window" Button1
    expect_position "$1" "$2" "$3"
    [ -z "$(lines_after "$log" "$from" press)" ] || fail "$1: the position test clicked"
    click_run_at "$window" "$log" "$4" "$5"
}

# The kept token: a file only the user may read, in a folder only the user
# may enter, holding one line of the portal's form (portal 1.20: a UUID;
# 1.22: 22 characters of URL-safe base64). Its content is never printed.
expect_token() { # WHAT
    [ -f "$token_file" ] || fail "$1: no token kept at $token_file"
    [ "$(stat -c %a "$token_file")" = 600 ] || fail "$1: the token file's mode is $(stat -c %a "$token_file")"
    [ "$(stat -c %a "$(dirname "$token_file")")" = 700 ] || fail "$1: the token's folder's mode is $(stat -c %a "$(dirname "$token_file")")"
    grep -Eqx '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|[A-Za-z0-9_-]{22}' "$token_file" ||
        fail "$1: the token file does not hold one token"
    [ "$(ls -A "$(dirname "$token_file")")" = "$(basename "$token_file")" ] || fail "$1: more in the folder: $(ls -A "$(dirname "$token_file")")"
}

# The dialog program NAME brought stands over the program's window: the
# program named the window as the dialog's parent, and GNOME's back end
# passed that on to Mutter. How long the dialog took to come up for keys
# after the program's start is told.
expect_dialog_over_window() { # NAME
    window=$(wait_window "$(design caption)" 5) || fail "$1: the dialog came with no program window under it"
    expect_dialog_parent "$1" "$window" "$(asked_dialog_parent)"
    wait_for 5 dialog_parent_set "$window" ||
        fail "$1: GNOME's back end set no parent for its dialog: $(grep -a set_x11_parent "$SYSTEM_TEST_TMP/gnome-portal.log" | tail -2)"
    echo "$1: the dialog was up for keys $((SECONDS - PROGRAM_STARTED)) s after the program's start"
}

start_program_until_dialog() { # NAME
    PROGRAM_STARTED=$SECONDS
    start_portal_program_until_dialog "$1" "$program_bus"
    expect_dialog_over_window "$1"
}

# Declined: the box over the window says so, and the program carries on.
start_program_until_dialog DECLINED
for attempt in 1 2 3; do
    answer_dialog key "$PORTAL_KEY_ESCAPE"
    ! wait_for 5 dialog_is closed || break
done
dialog_is closed || fail "declined: the dialog is $(dialog_state) after $attempt Escapes"
echo "declined: Escape typed $attempt times"
box=$(wait_window Project1 10) || fail "declined: no message box titled Project1 appeared: $(cat "$SYSTEM_TEST_TMP/DECLINED.err")"
text=$(box_text "$box")
echo "declined: the box says: $(grep -v -e '^-*$' -e '^OK$' <<<"$text" | tr '\n' ' ')"
grep -q 'refused.*declined.*press Stat to ask again' <<<"$text" || fail "declined: the box does not say so: $text"
close_box "$box"
kill -0 "$SPAWNED_DECLINED" 2>/dev/null || fail "declined: the program ended: $(cat "$SYSTEM_TEST_TMP/DECLINED.err")"
[ ! -s "$SYSTEM_TEST_TMP/DECLINED.err" ] || fail "declined: the program said: $(cat "$SYSTEM_TEST_TMP/DECLINED.err")"
[ ! -e "$token_file" ] || fail "declined: a token was kept"
stop_program DECLINED

# Granted.
# What the program asks of the portal's remote control from here on.
spawn CALLS dbus-monitor "type='method_call',interface='org.freedesktop.portal.RemoteDesktop'" >"$SYSTEM_TEST_TMP/calls.log"
wait_for 10 grep -q 'member=NameAcquired' "$SYSTEM_TEST_TMP/calls.log" || fail "dbus-monitor did not start"
start_program_until_dialog GRANTED
grant_dialog GRANTED
expect_token granted
try_program granted 437 611 500 550
granted_presses=$RUN_PRESSES
# The monitor's corners, exact.
click_control "$window" CheckBox1
for point in "0 0" "1919 0" "0 1079" "1919 1079"; do
    type_into "$window" Edit1 "${point% *}"
    type_into "$window" Edit2 "${point#* }"
    click_control "$window" Button1
    expect_position granted $point
done
click_control "$window" CheckBox1
if build_has_libei "$build"; then
    way="libei"
    grep -q 'member=ConnectToEIS' "$SYSTEM_TEST_TMP/calls.log" || fail "granted: the program did not ask the portal for its input server"
    ! grep -q 'member=NotifyPointer' "$SYSTEM_TEST_TMP/calls.log" ||
        fail "granted: the pointer went through the portal's Notify calls: $(grep -o 'member=NotifyPointer[A-Za-z]*' "$SYSTEM_TEST_TMP/calls.log" | sort | uniq -c)"
else
    way="the portal's calls"
    grep -q 'member=NotifyPointerButton' "$SYSTEM_TEST_TMP/calls.log" || fail "granted: the clicks did not go through the portal's calls"
fi
stop_program GRANTED

# Remembered: no key is sent, and no dialog comes.
first_file=$(stat -c %i "$token_file")
calls=$(grep -c 'member=Start' "$PORTAL_ASKED" || true)
start_program REMEMBERED
window=$(wait_window "$(design caption)" 20) || fail "remembered: no window: $(cat "$SYSTEM_TEST_TMP/REMEMBERED.err")"
wait_for 30 consent_asked_after "$calls" || fail "remembered: the portal did not pass the start on"
try_program remembered 1203 87 700 300
dialog_is none || fail "remembered: a dialog came ($(dialog_state))"
[ ! -s "$SYSTEM_TEST_TMP/REMEMBERED.err" ] || fail "remembered: the program said: $(cat "$SYSTEM_TEST_TMP/REMEMBERED.err")"
expect_token remembered
# The file is written anew after each grant (a new file renamed into
# place), whether or not the portal's token changed: portal 1.20 hands the
# same one back.
[ "$(stat -c %i "$token_file")" != "$first_file" ] || fail "remembered: the token file was not written after the grant"
stop_program REMEMBERED

# A token file the program cannot use, or the portal refuses (not its form)
# or no longer knows: the dialog again, and silence about the file.
spoil_token() { # CASE
    rm -rf "$token_file"
    case "$1" in
    corrupt) printf '\x7fELF\0\001\377garbage' >"$token_file" ;;
    empty) : >"$token_file" ;;
    refused) echo not-a-token-of-the-portal >"$token_file" ;;
    unknown) echo 01234567-89ab-4def-8123-456789abcdef >"$token_file" ;;
    folder) mkdir "$token_file" ;;
    esac
}
for case in corrupt empty refused unknown folder; do
    spoil_token "$case"
    start_program_until_dialog "SPOILT_$case"
    grant_dialog "SPOILT_$case"
    message=$(cat "$SYSTEM_TEST_TMP/SPOILT_$case.err")
    if [ "$case" = folder ]; then
        [ -d "$token_file" ] || fail "folder: the folder in the token's place is gone"
        [ "$(wc -l <<<"$message")" -eq 1 ] && grep -q "^Project1: .*ask again.*$token_file" <<<"$message" ||
            fail "folder: want one line naming the file, got: $message"
    else
        [ -z "$message" ] || fail "$case: the program said: $message"
        expect_token "$case"
    fi
    stop_program "SPOILT_$case"
done
# GNOME ends the session mid-run: its portal back end, which made the
# session in Mutter, goes away (Mutter lets no other client stop it), and
# Mutter ends the session and its input connection, which tells the
# program. A build without libei is not told (seen with portal 1.20 on
# Mutter 48: no box within 10 s), so it is not asked here. Last: the back
# end is gone afterwards.
ended=""
if build_has_libei "$build"; then
    rm -rf "$token_file"
    start_program_until_dialog ENDED
    grant_dialog ENDED
    sleep 1
    type_run "$window" 500 550 20 60000
    click_control "$window" Button1
    sleep 1
    from=$(wc -l <"$log")
    sleep 0.5
    [ -n "$(lines_after "$log" "$from" press release)" ] || fail "ended: the long run did not click"
    kill "$SPAWNED_GNOME_PORTAL"
    box=$(wait_window Project1 10) || fail "ended: no message box titled Project1 appeared when GNOME ended the session"
    text=$(box_text "$box")
    echo "the box says: $(grep -v -e '^-*$' -e '^OK$' <<<"$text" | tr '\n' ' ')"
    grep -q -e 'ended the input connection' -e 'closed the remote-control session' <<<"$text" || fail "ended: the box does not say the session ended: $text"
    stopped=$(wc -l <"$log")
    sleep 1
    [ -z "$(lines_after "$log" "$stopped" press release)" ] || fail "ended: clicks went on after the session ended: $(lines_after "$log" "$stopped" press release | head -3)"
    close_box "$box"
    kill -0 "$SPAWNED_ENDED" 2>/dev/null || fail "ended: the program ended with the session"
    ended="; the session's end mid-run told in a box"
fi
echo "PASS: the real dialog over the program's window, named as its parent: Escape is told in a box and the program carries on; Allow and Share give a working program through $way (position exact, corners too, $granted_presses clicks) and a kept token; the next start needs no dialog ($RUN_PRESSES clicks); corrupt, empty, refused, unknown tokens and a folder in the file's place bring the dialog back$ended"
