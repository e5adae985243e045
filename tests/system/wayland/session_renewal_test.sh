#!/usr/bin/env bash
# A click run of 20 ms through a change of monitors, on a way whose session
# the change ends (GNOME ends its screen casts at every change, and the
# program starts a new session): every tick's press and release arrive, in
# order, at the point, none lost; no message box comes.
#   mutter: GNOME's own remote-desktop service on headless Mutter with two
#           monitors, the other one switched off and on again during runs.
#   portal: the real desktop portal with the tests' back end, which tells of
#           the change as GNOME's display settings do. Also: typing into the
#           window and pressing Stat while the new session is slow to start,
#           held by the back end (in the program's 5 s for a renewal)
#           (the window answers; the move goes to the new session after the
#           clicks held before it); a new session that the desktop refuses
#           is told in the box and stops the run.
#   gnome:  the real portal with GNOME's back end (the consent dialog
#           granted by keystrokes), through libei where the build has it,
#           else its Notify calls; also a monitor only scaled, after which
#           a typed point lands as on a fresh start.
#   session_renewal_test.sh BUILD_DIR mutter|portal|gnome
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/wayland_lib.sh"
use_program "$1"

build=$1
kind=$2
primary="Meta-0 1920x1080@60.000" other="Meta-1 1280x1024@60.000"

# The run's clicks after line FROM of LOG alternate press and release: none
# overtook another while they waited.
expect_in_turn() { # LOG FROM WHEN
    local order
    order=$(lines_after "$1" "$2" press release | awk '{ print $1 }' | uniq -c | awk '$1 != 1' | head -3)
    [ -z "$order" ] || fail "$3: presses and releases out of turn: $order"
}

# The click run typed into WINDOW at X Y, clicking into LOG, through CHANGE
# (a command run once the run has clicked). A click lands wherever the
# pointer is: with MOVED_TO="MX MY" set, clicks there count as the run's too
# (where the desktop itself carries the pointer in the change).
run_through() { # WINDOW LOG X Y WHEN CHANGE...
    local window=$1 log=$2 x=$3 y=$4 when=$5 from box seen=$SYSTEM_TEST_TMP/seen.log
    shift 5
    from=$(wc -l <"$log")
    click_control "$window" Button1
    wait_for 10 lines_reach "$log" "$from" 1 press || fail "$when: the run did not click"
    "$@"
    if [ -n "${MOVED_TO:-}" ]; then
        # The copy is of the whole run.
        wait_run_over "$log" "$from"
        sed -E "s/^(press|release) 1 $MOVED_TO /\1 1 $x $y /" "$log" >"$seen"
    else
        seen=$log
    fi
    expect_click_run "$seen" "$from" "$x" "$y"
    expect_in_turn "$seen" "$from" "$when"
    ! box=$(wait_window Project1 1) || fail "$when: a message box came: $(box_text "$box")"
    echo "$when: $RUN_PRESSES clicks, each released, in turn"
}

case $kind in
mutter)
    log=$SYSTEM_TEST_TMP/pointer.log
    MUTTER_MORE_MONITORS=1280x1024 start_program_over_native mutter "$log"
    window=$PROGRAM_WINDOW
    type_click_run "$window" 500 550
    run_through "$window" "$log" 500 550 "the other monitor switched off" change_monitors "0 0 1.0 true $primary"
    run_through "$window" "$log" 500 550 "the other monitor switched on" change_monitors "0 0 1.0 true $primary,1920 0 1.0 false $other"
    echo "PASS: on GNOME's remote-desktop service two runs of 20 ms through a change of monitors lost no click"
    ;;
portal)
    backend_log=$SYSTEM_TEST_TMP/backend.log
    log=$SYSTEM_TEST_TMP/clicks.log
    answer=$SYSTEM_TEST_TMP/answer
    start_compositor mutter 1920x1080
    # The program's bus: the portal and the tests' back end alone.
    start_session_bus portal
    echo grant >"$answer"
    start_portal 1920x1080 "$backend_log" "$answer" --clicks "$log"
    spawn PROGRAM "${TICK_PROBE[@]}" "$build/Project1"
    window=$(clicker_window) || fail "the program's window did not appear"
    wait_settled "$window" || fail "the program's window did not settle"
    type_click_run "$window" 500 550
    starts() { grep -c '^Start ' "$backend_log" || true; }
    started_since() { [ "$(starts)" -gt "$1" ]; } # STARTS
    changed() { # STARTS: a new session is asked for
        echo change >"$answer"
        wait_for 5 started_since "$1" || fail "no new session was asked for after the change"
        echo grant >"$answer"
    }
    run_through "$window" "$log" 500 550 "the monitors changed" changed "$(starts)"

    echo "== the new session is slow to start: the window is used meanwhile"
    set_run "$window" 20 3000
    from=$(wc -l <"$log")
    click_control "$window" Button1
    wait_for 10 lines_reach "$log" "$from" 1 press || fail "the run did not click"
    echo change hold >"$answer"
    wait_for 5 grep -q '^Start held$' "$backend_log" || fail "no new session was asked for after the change"
    asked=$(grep -n '^Start held$' "$backend_log" | tail -1 | cut -d: -f1)
    # The back end holds its answer: meanwhile the window takes the point and
    # the press of Stat, and nothing reaches the desktop.
    click_control "$window" CheckBox1
    type_into "$window" Edit1 700
    type_into "$window" Edit2 300
    click_control "$window" Button1
    [ -z "$(tail -n +"$((asked + 1))" "$backend_log" | grep '^Notify')" ] ||
        fail "events reached the desktop before the new session was up: $(tail -n +"$((asked + 1))" "$backend_log" | head -3)"
    echo grant >"$answer"
    wait_for 10 grep -q '^NotifyPointerMotionAbsolute stream=42 x=700 y=300$' "$backend_log" ||
        fail "the press of Stat did not move to 700 300 once the session was up: $(tail -5 "$backend_log")"
    # The run's length, then until the back end hears nothing more.
    wait_quiet "$log" 500 10 || fail "clicks still arrive 10 s after the run began"
    sleep 1
    wait_quiet "$log" 500 10 || fail "clicks still arrive 10 s after the run began"
    after=$(tail -n +"$((asked + 1))" "$backend_log")
    held=$(sed -n '/^NotifyPointerMotionAbsolute stream=42 x=700 y=300$/q;/^NotifyPointerButton button=272 state=1$/p' <<<"$after" | wc -l)
    [ "$held" -gt 0 ] || fail "no click held during the slow start came before the move: $(head -5 <<<"$after")"
    expect_in_turn "$log" "$from" "the slow start"
    others=$(lines_after "$log" "$from" press release | grep -v -E '^(press|release) 1 (500 550|700 300) ' || true)
    [ -z "$others" ] || fail "the slow start: clicks elsewhere: $(head -3 <<<"$others")"
    ! box=$(wait_window Project1 1) || fail "the slow start: a message box came: $(box_text "$box")"
    echo "the slow start: $held clicks held, then the move to 700 300, each press released in turn"
    click_control "$window" CheckBox1

    echo "== the desktop refuses the new session"
    set_run "$window" 20 60000
    type_into "$window" Edit1 500
    type_into "$window" Edit2 550
    from=$(wc -l <"$log")
    click_control "$window" Button1
    wait_for 10 lines_reach "$log" "$from" 1 press || fail "the long run did not click"
    echo change refuse >"$answer"
    expect_loss_box "the new session was refused" "monitors changed and a new remote-control session could not start: the desktop refused" ||
        fail "no message box titled Project1 appeared when the new session was refused"
    stopped=$(wc -l <"$log")
    wait_quiet "$log" 500 5 || fail "clicks went on after the new session was refused"
    [ "$(wc -l <"$log")" -eq "$stopped" ] || fail "clicks went on after the new session was refused"

    echo "== a press of Stat opens a session again, slow to start"
    echo hold >"$answer"
    set_run "$window" 20 2000
    from=$(wc -l <"$log")
    held_starts() { grep -c '^Start held$' "$backend_log" || true; }
    held_since() { [ "$(held_starts)" -gt "$1" ]; } # HELD_STARTS
    before=$(held_starts)
    click_control "$window" Button1
    wait_for 5 held_since "$before" || fail "the press of Stat asked for no new session: $(tail -3 "$backend_log")"
    asked=$(grep -n '^Start held$' "$backend_log" | tail -1 | cut -d: -f1)
    # While the desktop holds its answer the window answers: what is typed
    # into a field is copied out of it (the window hands the clipboard over).
    type_into "$window" Edit5 21
    xdotool key --clearmodifiers End shift+Home ctrl+c
    # shellcheck disable=SC2317 # called through wait_for
    copied() { [ "$(timeout 1 xclip -selection clipboard -o 2>/dev/null)" = 21 ]; }
    wait_for 3 copied || fail "the window did not answer while the session opened: the clipboard holds $(timeout 1 xclip -selection clipboard -o 2>/dev/null)"
    [ -z "$(tail -n +"$((asked + 1))" "$backend_log" | grep '^Notify')" ] ||
        fail "events reached the desktop before the session was up: $(tail -n +"$((asked + 1))" "$backend_log" | head -3)"
    [ "$(wc -l <"$log")" -eq "$from" ] || fail "clicks arrived before the session was up"
    echo grant >"$answer"
    wait_for 10 lines_reach "$log" "$from" 1 press || fail "the run of the press that opened the session did not click"
    wait_quiet "$log" 500 10 || fail "clicks still arrive 10 s after the run began"
    # Read from the file: a pipe into a reader that stops early would end
    # its writer with SIGPIPE.
    after=$(awk -v from="$((asked + 1))" 'NR >= from && /^Notify/ && !/^NotifyPointerMotion dx/ { print; exit }' "$backend_log")
    [ "$after" = "NotifyPointerMotionAbsolute stream=42 x=500 y=550" ] ||
        fail "the first event of the new session is not the press's move to 500 550: $after"
    expect_in_turn "$log" "$from" "the slow opening"
    others=$(lines_after "$log" "$from" press release | grep -v -E '^(press|release) 1 500 550 ' || true)
    [ -z "$others" ] || fail "the slow opening: clicks elsewhere: $(head -3 <<<"$others")"
    held=$(lines_after "$log" "$from" press | wc -l)
    ! box=$(wait_window Project1 1) || fail "the slow opening: a message box came: $(box_text "$box")"
    echo "the slow opening: the window answered meanwhile, then the move and $held clicks, each released in turn"
    echo "PASS: through the portal a run of 20 ms through a change of monitors lost no click; the window took a point and Stat while the new session started, and a refused one was told; a session opened again by a press of Stat that is slow to start left the window answering and its run's clicks waiting in order"
    ;;
gnome)
    log=$SYSTEM_TEST_TMP/pointer.log
    program_bus=$SYSTEM_TEST_TMP/program-bus
    use_own_runtime_dir
    MUTTER_MORE_MONITORS=1280x1024 start_gnome_desktop
    # The dialog offers the one monitor there is.
    change_monitors "0 0 1.0 true $primary"
    # GNOME's display settings in sight, as for a program outside a sandbox.
    start_portal_proxy PROXY "$program_bus" --talk=org.freedesktop.portal.Desktop --talk=org.gnome.Mutter.DisplayConfig
    start_native_window "$build/wayland_click_target" "$log" --maximized
    start_portal_program_until_dialog GRANTED "$program_bus"
    grant_dialog GRANTED
    wait_settled "$window" || fail "the program's window did not settle"
    type_click_run "$window" 500 550
    run_through "$window" "$log" 500 550 "another monitor right of the shared one" change_monitors "0 0 1.0 true $primary,1920 0 1.0 false $other"
    run_through "$window" "$log" 500 550 "the other monitor off" change_monitors "0 0 1.0 true $primary"
    # Only scaled: the Notify calls take the stream's physical pixels, the
    # portal tells no scale, GNOME's display settings do; libei's regions
    # carry it. X and Y count in the monitor's logical pixels either way.
    # (The window is clicked at scale 1 only: xdotool's clicks miss it on
    # XWayland at scale 2, its keys do not.)
    # At scale 2 the program's own window lies over (500, 300). GNOME keeps
    # the pointer on its physical pixel, at half the logical point, until
    # the new session's pointer is placed: clicks sent meanwhile land there.
    type_click_run "$window" 400 250
    MOVED_TO="200 125" run_through "$window" "$log" 400 250 "the shared monitor scaled" change_monitors "0 0 2.0 true $primary"
    change_monitors "0 0 1.0 true $primary"
    click_control "$window" CheckBox1
    change_monitors "0 0 2.0 true $primary"
    landing_context() { echo "monitors: $(current_monitors); the program said: $(cat "$SYSTEM_TEST_TMP/GRANTED.err")"; }
    if portal_reaches_scaled_monitor "$build"; then
        expect_landing 959 539 "$log" 959 539 "the shared monitor scaled"
        expect_landing 600 300 "$log" 600 300 "the shared monitor scaled"
    else
        echo "the shared monitor scaled: its far corner not tried, the Notify calls reach a quarter of it where the layout counts in logical pixels"
    fi
    [ ! -s "$SYSTEM_TEST_TMP/GRANTED.err" ] || fail "the program said: $(cat "$SYSTEM_TEST_TMP/GRANTED.err")"
    echo "PASS: through the portal$(build_has_libei "$build" && echo " and libei") on GNOME three runs of 20 ms through changes of monitors lost no click, and a monitor only scaled was followed"
    ;;
*) fail "usage: session_renewal_test.sh BUILD_DIR mutter|portal|gnome" ;;
esac
