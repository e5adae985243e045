# shellcheck shell=bash
# Driving the clicker window the way a user does, with xdotool: click into a
# field, select its text, type the new value; click "Stat"; tick the box.
# Sourced by bench/run and scripts/soak after tests/system/lib.sh, with
# BENCH_REPORT set to the bench_report tool (it knows the window's design).

# The window of the clicker, once it is mapped (waits up to 15 s).
clicker_window() {
    local caption
    caption=$("$BENCH_REPORT" caption)
    # awk reads to the end, so xdotool never writes into a closed pipe.
    timeout 15 xdotool search --sync --onlyvisible --name "^${caption//./\\.}\$" | awk 'NR == 1'
}

# Client-area centre of a control of the design: "X Y".
control_centre() {
    "$BENCH_REPORT" control "$1"
}

# click_control WINDOW CONTROL
click_control() {
    local xy
    xy=$(control_centre "$2")
    # shellcheck disable=SC2086 # "X Y" are two arguments
    xdotool mousemove --window "$1" $xy click 1
}

# set_field WINDOW EDIT VALUE: replaces the text of an edit field. End and
# Shift+Home select the whole line in a Qt and in a Win32 edit field alike.
set_field() {
    click_control "$1" "$2"
    xdotool key --clearmodifiers End shift+Home
    if [ -n "$3" ]; then
        xdotool type --delay 2 -- "$3"
    else
        xdotool key BackSpace
    fi
}

# press_stat WINDOW
press_stat() {
    click_control "$1" Button1
}

# set_run WINDOW PERIOD RUN: the click period and the run length.
set_run() {
    set_field "$1" Edit5 "$2"
    set_field "$1" Edit6 "$3"
}

# set_point WINDOW X Y
set_point() {
    set_field "$1" Edit1 "$2"
    set_field "$1" Edit2 "$3"
}

# The pointer position: "X Y".
pointer_position() {
    xdotool getmouselocation | sed -E 's/^x:([0-9-]+) y:([0-9-]+).*/\1 \2/'
}

# The number of press lines in a click-target log after line FROM.
presses_after() { # FILE FROM
    tail -n +"$(($2 + 1))" "$1" | grep -c '^press ' || true
}

# Stops a process we spawned (our child), by pid, and reaps it.
stop_spawned() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The window manager goes before the display, so that it does not complain
# of a lost server at the end.
stop_window_manager() {
    [ -z "${SPAWNED_OPENBOX:-}" ] || stop_spawned "$SPAWNED_OPENBOX"
}

# CPU ticks and memory of a process, as /proc shows them.
proc_stat() { cat "/proc/$1/stat"; }
proc_status() { cat "/proc/$1/status"; }
