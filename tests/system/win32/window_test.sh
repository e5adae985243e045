#!/usr/bin/env bash
# Project1.exe under Wine, used as a person would use it: through its X
# window with xdotool (clicks into the fields, typing, Tab, Space, Alt+F4).
# A Win32 click recorder lies under the target point and logs every click.
# Then once more at 144 dpi: the same place, everything else scaled.
#
# Each scenario is a test of its own. They share one display, Wine prefix,
# click recorder, window probe and running program, set up once (a CTest
# fixture), and each first brings the program to the state it starts from,
# so that any of them runs alone or in any order:
#   window_test.sh setup FOLDER win32|win64 PROJECT1 CLICK_RECORDER WINDOW_PROBE INPUT_PROBE MAINICON SCREENSHOT_DIR
#   window_test.sh SCENARIO FOLDER
#   window_test.sh cleanup FOLDER
source "$(dirname "$0")/wine_lib.sh"
# shellcheck disable=SC2154 # the fixture's variables come from fixture_use
action=$1 fixture=$2
shift 2

# The recorder covers (300, 200)-(700, 500); the runs aim at a point inside.
point_x=500 point_y=450

# ------------------------------------------------------------ the program
# The program is the fixture's: started by the setup, or by a scenario in
# place of one that is gone or unfit, it stays for the scenarios after.
# FIXTURE_DIR/program-fresh is there while nothing has driven it yet.

window_gone() { ! window_exists "$caption"; }

program_running() {
    [ -n "${SPAWNED_PROGRAM:-}" ] && ! process_gone "$SPAWNED_PROGRAM"
}

stop_program() {
    rm -f "$FIXTURE_DIR/program-fresh"
    program_running || return 0
    stop_spawned "$SPAWNED_PROGRAM"
    wait_for 10 window_gone || fail "the window stays after its program was stopped"
}

# The dpi of the programs Wine starts from now on (the running window probe
# keeps its own).
set_prefix_dpi() { # DPI
    local key
    for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        prefix_tool 30 reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null || fail "could not set $1 dpi"
    done
    fixture_set prefix_dpi "$1"
}

# A new program at DPI in place of the running one; sets program_window.
start_program() { # DPI
    stop_program
    [ "$prefix_dpi" = "$1" ] || set_prefix_dpi "$1"
    local window
    fixture_spawn PROGRAM "$WINE" "$program"
    fixture_set program_dpi "$1"
    window=$(wait_window "$caption" "$start_limit") || fail "no window \"$caption\" appeared at $1 dpi"
    fixture_set program_window "$window"
    : >"$FIXTURE_DIR/program-fresh"
}

# The program as it starts, at 96 dpi, nothing done to it yet.
fresh_program() {
    if ! { [ -f "$FIXTURE_DIR/program-fresh" ] && program_running && [ "$program_dpi" = 96 ]; }; then
        start_program 96
    fi
}

# The program at 96 dpi, shown, no message box open and no run going: the
# running one when it is so (a run of 10 s ends first), else a new one. It
# is then this scenario's to drive; its clicks are those logged from now on.
idle_program() {
    if ! { program_running && [ "$program_dpi" = 96 ] && window_shown "$caption" &&
        ! probe_ask box Project1 >/dev/null && wait_quiet "$log" 500 12; }; then
        start_program 96
    fi
    rm -f "$FIXTURE_DIR/program-fresh"
    from=$(line_count "$log")
}

# ------------------------------------------------------------ what it shows

# The window as the probe must find it at DPI, from the design: its place
# unchanged, its sizes scaled (rounded half up), a window of its own kept
# above the others, whose taskbar entry is the application's (the hidden
# owner), and the controls as the design makes them, with their first texts.
expected_window() { # DPI
    local dpi=$1 left top width height kind x y w h tabstop text
    scale() { echo $((($1 * dpi + 48) / 96)); }
    read -r left top width height <<<"$(design form)"
    echo "window \"$caption\" at $left,$top size $(scale "$width")x$(scale "$height") visible 1"
    echo "frame caption 1 sizeable 1 sysmenu 1 minimize 1 maximize 1"
    echo "topmost 1 appwindow 0 toolwindow 0"
    echo "owner \"Project1\" visible 1 toolwindow 0 owned 0"
    while read -r kind x y w h tabstop text; do
        printf '%s %s,%s %sx%s%s "%s"%s\n' "$kind" "$(scale "$x")" "$(scale "$y")" "$(scale "$w")" "$(scale "$h")" \
            "$([ "$tabstop" = 0 ] || echo " tabstop")" "$text" "$([ "$kind" != checkbox ] || echo " checked 0")"
    done < <(probe_ask design controls | tr -d '\r')
}
window_facts() { probe_ask window "$caption"; }
window_hidden() { window_place "$caption" | grep -q ' visible 0$'; }
# The clicks logged since this scenario began.
clicks() { lines_after "$log" "$from" "left down" | wc -l; }
# Fails on any event logged since this scenario began that is not a left
# press or release at the point.
only_left_clicks_at_point() {
    local others
    others=$(lines_after "$log" "$from" | grep -v -x -e "left down $point_x $point_y" -e "left up $point_x $point_y" || true)
    [ -z "$others" ] || { echo "$others" | sort | uniq -c; fail "$1: events other than left clicks at the point"; }
}

# The probe's line for a control of the design: "KIND LEFT,TOP WIDTHxHEIGHT tabstop".
control_line() { # KIND NAME
    local left top width height
    read -r left top width height <<<"$(design rect "$2")"
    echo "$1 $left,$top ${width}x$height tabstop"
}

# The fields' lines as the window shows them: "edit ... "text"" each.
field_lines() { # Edit1 Edit2 Edit5 Edit6 checked
    printf '%s\n' "$(control_line edit Edit1) \"$1\"" "$(control_line edit Edit2) \"$2\"" \
        "$(control_line edit Edit5) \"$3\"" "$(control_line edit Edit6) \"$4\"" \
        "$(control_line checkbox CheckBox1) \"鼠标位置测试\" checked $5"
}
# Succeeds when the window shows all these lines.
window_shows() { # LINES
    local facts line
    facts=$(window_facts) || return 1
    while IFS= read -r line; do
        grep -qxF -- "$line" <<<"$facts" || return 1
    done <<<"$1"
}
# The fields hold these texts, once the window has taken the keys typed
# (at most 10 s).
expect_fields() { # Edit1 Edit2 Edit5 Edit6 checked
    local want
    want=$(field_lines "$@")
    wait_for 10 window_shows "$want" && return 0
    window_facts
    fail "the window does not show: $(tr '\n' ';' <<<"$want")"
}

# Puts these texts into the fields and ticks or unticks the box, as a user
# does (clicks and typing), to start a scenario from; what shows them
# already is left as it is.
set_fields() { # Edit1 Edit2 Edit5 Edit6 checked
    local facts field text want=("$@")
    facts=$(window_facts)
    for field in Edit1 Edit2 Edit5 Edit6; do
        text=$1
        shift
        grep -qxF -- "$(control_line edit "$field") \"$text\"" <<<"$facts" || type_into "$program_window" "$field" "$text"
    done
    grep -q "^checkbox .* checked $1\$" <<<"$facts" || click_control "$program_window" CheckBox1
    expect_fields "${want[@]}"
}

# Succeeds while control NAME (of the design, of KIND) has the keys. Its
# line is asked first: two questions at once to the one probe would mix up
# their answers.
focus_on() { # KIND NAME
    local line
    line=$(control_line "$1" "$2")
    probe_ask focus "$caption" | grep -q "^focus $line "
}

# Gives Button1 the keys without pressing it: a click into Edit2, then Tab.
focus_button1() {
    click_control "$program_window" Edit2
    wait_for 10 focus_on edit Edit2 || fail "a click into Edit2 did not give it the keys: $(probe_ask focus "$caption")"
    xdotool key Tab
    wait_for 10 focus_on button Button1 || fail "Tab from Edit2 did not go to Button1: $(probe_ask focus "$caption")"
}

clicks_over() { [ "$(clicks)" -gt "$1" ]; }
cursor_at_point() { [ "$(probe_ask cursor)" = "cursor $point_x $point_y" ]; }

# The first 32 x 32 picture of an X window's icon, one ARGB value a line.
x_icon_pixels() { # window
    xprop -id "$1" -notype -f _NET_WM_ICON 32x ' = $0+\n' _NET_WM_ICON | sed 's/^.*= //' | tr ',' '\n' |
        tr -d ' ' | head -n $((2 + 32 * 32))
}
ico_pixels() {
    echo 0x20
    echo 0x20
    convert "$main_icon" -depth 8 txt:- | tail -n +2 |
        sed -E 's/.*#([0-9A-F]{6})([0-9A-F]{2}).*/\2\1/' | while read -r argb; do printf '0x%x\n' $((16#$argb)); done
}

# The taskbar entry: the X window of the application's hidden owner.
taskbar_window() {
    xdotool search --name '^Project1$' | head -1
}

# ------------------------------------------------------------ the scenarios

scenario_appears() {
    echo "== the window appears as designed"
    local window facts client_x client_y taskbar
    fresh_program
    window=$program_window
    check_process_build "$SPAWNED_PROGRAM"
    wait_for 10 window_shown "$caption" || fail "Windows does not show the window: $(window_place "$caption")"
    facts=$(window_facts) || { echo "$facts"; fail "the probe found no window \"$caption\""; }
    diff <(expected_window 96) <(grep -v '^client-origin' <<<"$facts") || fail "the window differs from its design"
    read -r client_x client_y < <(sed -n 's/^client-origin //p' <<<"$facts")
    read_client_geometry "$window"
    # Clicks aim through X at the Windows client area: both must agree on it.
    [ "$CLIENT_X $CLIENT_Y" = "$client_x $client_y" ] ||
        fail "X puts the client area at ($CLIENT_X, $CLIENT_Y), Windows at ($client_x, $client_y)"
    xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the window is not kept above others"
    # Only the application's window may carry a taskbar entry.
    xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the window has a taskbar entry of its own"
    diff -q <(ico_pixels) <(x_icon_pixels "$window") >/dev/null || fail "the window's icon is not MAINICON"
    taskbar=$(taskbar_window)
    diff -q <(ico_pixels) <(x_icon_pixels "$taskbar") >/dev/null || fail "the taskbar entry's icon is not MAINICON"
    screenshot_region "$shots/window.png" 956 530 260 184
}

scenario_minimise() {
    echo "== minimising goes through the application's taskbar entry"
    local taskbar
    idle_program
    taskbar=$(taskbar_window)
    xdotool windowminimize "$program_window"
    wait_for 10 window_hidden || fail "minimising left the window shown"
    xprop -id "$taskbar" WM_STATE | grep -q 'window state: Iconic' || fail "the application was not minimised"
    xdotool windowactivate "$taskbar" # what a click on the taskbar entry does
    wait_for 10 window_shown "$caption" || fail "restoring the application did not bring the window back"
}

scenario_drag() {
    echo "== pressing on the bare surface starts a drag that ends on release"
    local client_x client_y before
    idle_program
    capture() { probe_ask capture "$caption"; }
    captured_by() { [ "$(capture)" = "capture $1" ]; }
    fields() { window_facts | grep -E '^(edit|checkbox) '; }
    before=$(fields)
    read -r client_x client_y < <(window_facts | sed -n 's/^client-origin //p')
    captured_by none || fail "the mouse is held before any press: $(capture)"
    xdotool mousemove $((client_x + 60)) $((client_y + 90)) mousedown 1 # below the check box
    wait_for 10 captured_by "\"$caption\"" || fail "a press on the bare surface started no drag: $(capture)"
    xdotool mousemove $((client_x + 30)) $((client_y + 50)) # over a label: nothing accepts the drop
    # Wine's drag loop shows nothing of where it has got to.
    sleep 0.3
    xdotool mouseup 1
    wait_for 10 captured_by none || fail "the drag did not end on release"
    # Nothing was dropped anywhere.
    [ "$(fields)" = "$before" ] || { fields; fail "the drag changed the fields, from: $(tr '\n' ';' <<<"$before")"; }
}

scenario_typing() {
    echo "== typing into the fields, in tab order"
    idle_program
    window_facts | grep -q '^checkbox .* checked 0$' || click_control "$program_window" CheckBox1
    click_control "$program_window" Edit1
    wait_for 10 focus_on edit Edit1 || fail "a click into Edit1 did not give it the keys: $(probe_ask focus "$caption")"
    xdotool key ctrl+a
    xdotool type "$point_x"
    xdotool key Tab # Edit2, its text selected
    xdotool type "$point_y"
    xdotool key Tab Tab # past Button1 to Edit5
    xdotool type 20
    xdotool key Tab # Edit6
    xdotool type 1000
    xdotool key Tab space # CheckBox1, ticked
    expect_fields "$point_x" "$point_y" 20 1000 1
}

scenario_position_test() {
    echo "== Stat with the box ticked: the cursor goes to the point, nothing clicks"
    idle_program
    set_fields "$point_x" "$point_y" 20 1000 1
    click_control "$program_window" Button1
    wait_for 10 cursor_at_point || fail "after Stat: $(probe_ask cursor), not at ($point_x, $point_y)"
    sleep 1 # a click, if any, would come at once
    [ "$(clicks)" -eq 0 ] || { lines_after "$log" "$from"; fail "a position test clicked"; }
}

scenario_click_run() {
    echo "== Stat with the box unticked: left clicks every 20 ms for 1000 ms"
    local run_clicks
    idle_program
    set_fields "$point_x" "$point_y" 20 1000 1
    click_control "$program_window" CheckBox1
    expect_fields "$point_x" "$point_y" 20 1000 0
    # The pointer waits where no window is: a window appearing under it would
    # take Wine's cursor back from the point.
    xdotool mousemove 1800 100
    cursor_at() { [ "$(probe_ask cursor)" = "cursor $1 $2" ]; }
    wait_for 10 cursor_at 1800 100 || fail "the pointer did not go to (1800, 100): $(probe_ask cursor)"
    xdotool key shift+Tab shift+Tab shift+Tab # back to Button1
    xdotool key space
    wait_for 10 clicks_over 0 || fail "the run does not click"
    wait_quiet "$log" 500 10 || fail "clicks still arrive 10 s after a run of 1000 ms began"
    run_clicks=$(clicks)
    echo "clicks in the run: $run_clicks"
    only_left_clicks_at_point "the run"
    [ "$(lines_after "$log" "$from" "left up" | wc -l)" -eq "$run_clicks" ] || fail "presses and releases do not pair up"
    expect_click_run_presses "$run_clicks" "the run"
}

scenario_error_in_run() {
    echo "== a bad X while a run goes on: the error box, and the clicks go on"
    local line first second
    idle_program
    set_fields "$point_x" "$point_y" 20 1000 0
    focus_button1
    xdotool key Tab # Edit5
    xdotool type 40
    xdotool key Tab # Edit6
    # Long enough to outlast the error box's checks, under emulation too.
    xdotool type 10000
    expect_fields "$point_x" "$point_y" 40 10000 0
    # Enter, not Space, during a run: a button holds the mouse between Space
    # down and up, and a click arriving then cancels the press (as on Windows).
    xdotool key shift+Tab shift+Tab Return # Button1: a run of 10000 ms
    wait_for 10 clicks_over 0 || fail "the run does not click"
    xdotool key shift+Tab shift+Tab # Edit1
    xdotool type abc
    expect_fields abc "$point_y" 40 10000 0
    xdotool key Tab Tab Return # Button1
    box_open() { probe_ask box Project1 >"$SYSTEM_TEST_TMP/box.txt"; }
    wait_for 10 box_open || { window_facts; fail "no message box titled Project1 appeared"; }
    cat "$SYSTEM_TEST_TMP/box.txt"
    for line in "box \"Project1\" owner \"$caption\"" "text \"'abc' is not a valid integer value.\"" 'button "OK"' \
        'icon present'; do
        grep -qxF -- "$line" "$SYSTEM_TEST_TMP/box.txt" || fail "the message box lacks: $line"
    done
    [ "$(xdotool search --name '^Project1$' | wc -l)" -ge 2 ] || fail "the box has no X window titled Project1"
    first=$(clicks)
    # A second of the open box: the clicks counted in it.
    sleep 1
    second=$(clicks)
    echo "clicks while the box was open for 1 s: $((second - first))"
    [ $((second - first)) -ge 10 ] || fail "the run stopped clicking while the box was open"
    screenshot_region "$shots/error.png" 600 440 660 290
    xdotool key Return
    box_closed() { ! probe_ask box Project1 >/dev/null; }
    wait_for 10 box_closed || fail "the box did not close on Return"
    expect_fields abc "$point_y" 40 10000 0 # nothing is reset after an error
    cursor_at_point || fail "after the error: $(probe_ask cursor)"
    only_left_clicks_at_point "with the box open"
}

scenario_close_in_run() {
    echo "== closing the window during an endless run ends the program and its clicks"
    local running at_close
    idle_program
    set_fields "$point_x" "$point_y" 40 1000 0
    focus_button1
    xdotool key Tab # Edit5
    xdotool type 20
    xdotool key Tab # Edit6: 0 = no end
    xdotool type 0
    expect_fields "$point_x" "$point_y" 20 0 0
    xdotool key shift+Tab shift+Tab Return # Button1
    wait_for 10 clicks_over 0 || fail "the endless run does not click"
    # Twenty periods later it clicks still.
    running=$(clicks)
    wait_for 10 clicks_over $((running + 20)) || fail "the endless run stopped clicking"
    xdotool key alt+F4
    wait_for $((5 * WINE_LIMIT_FACTOR)) process_gone "$SPAWNED_PROGRAM" || fail "the program did not end when its window was closed"
    at_close=$(clicks)
    ! window_exists "$caption" || fail "the window is still there"
    wait_quiet "$log" 500 5 || fail "clicks go on arriving after the window was gone"
    [ "$(clicks)" -eq "$at_close" ] || fail "$(($(clicks) - at_close)) clicks arrived after the window was gone"
    echo "clicks recorded: $at_close, all at ($point_x, $point_y)"
    only_left_clicks_at_point "the endless run"
}

scenario_144dpi() {
    echo "== at 144 dpi the window keeps its place and scales its size, font and layout"
    start_program 144
    # A probe started now reads the new dpi; the running one keeps its own.
    facts_144dpi=$SYSTEM_TEST_TMP/window-144dpi.txt
    shown_at_144dpi() { wine_run 20 "$probe" window "$caption" >"$facts_144dpi" && head -1 "$facts_144dpi" | grep -q 'visible 1$'; }
    wait_for "$start_limit" shown_at_144dpi || { cat "$facts_144dpi"; fail "the probe found no window shown at 144 dpi"; }
    diff <(expected_window 144) <(grep -v '^client-origin' "$facts_144dpi") || fail "the window at 144 dpi differs"
    screenshot_region "$shots/window-144dpi.png" 956 530 360 260
}

# ------------------------------------------------------------ the fixture

setup() { # BUILD PROJECT1 CLICK_RECORDER WINDOW_PROBE INPUT_PROBE MAINICON SCREENSHOT_DIR
    fixture_setup "$fixture"
    build=$1 program=$(realpath "$2") recorder=$3 probe=$(realpath "$4") input_probe=$5
    main_icon=$(realpath "$6") shots=$(realpath -m "$7")
    use_build "$build" "$program" "$recorder" "$probe" "$input_probe"
    start_xvfb 1920x1080
    start_openbox
    start_wine
    check_build_code "$input_probe"
    add_cjk_font_names
    # One probe answers every question of every scenario: each Wine start
    # takes seconds under emulation (the recorder's overlaps the probe's).
    log=$SYSTEM_TEST_TMP/clicks.log
    start_recorder "$recorder" 300 200 400 300 "$log"
    start_window_probe "$probe"
    recorder_ready "$log"
    caption=$(design caption)
    start_limit=$((30 * WINE_LIMIT_FACTOR))
    fixture_set prefix_dpi 96
    start_program 96
    echo "the program runs: process $SPAWNED_PROGRAM, window $program_window"
    fixture_keep WINE BUILD build program probe main_icon shots log WINDOW_PROBE_PIPES
}

case "$action" in
setup) setup "$@" ;;
cleanup) fixture_stop "$fixture" ;;
*)
    fixture_use "$fixture"
    declare -F "scenario_$action" >/dev/null || fail "no scenario '$action'"
    FAILURE_SCREENSHOT=$shots/window-$action-failure.png
    rm -f "$FAILURE_SCREENSHOT"
    connect_window_probe
    caption=$(design caption)
    # Wine starts and ends take longer under emulation (WINE_LIMIT_FACTOR).
    start_limit=$((30 * WINE_LIMIT_FACTOR))
    "scenario_$action"
    echo "PASS: $build window $action"
    ;;
esac
