# shellcheck shell=bash
# The benchmark's and the soak run's own steps on top of the system tests'
# driving (tests/system/lib.sh: click_control, type_into, design, ...): a
# Release build of what they run, a run of clicks, and waiting for the clicks
# to end. Sourced by bench/run and scripts/soak; the driving ones after
# tests/system/lib.sh, with DESIGN_QUERY set to the tests' design_query tool.

# Keys typed into the fields go fast: nothing is measured while typing.
TYPE_DELAY_MS=2

# Builds TARGETs of the project in DIR (Release), configuring DIR only the
# first time: later builds re-run CMake themselves when a CMake file changed.
# CLICKER_JOBS compile jobs at once (default: one per core), as
# scripts/package takes them.
release_build() { # DIR [cmake options...] -- TARGET...
    local dir=$1 options=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    mkdir -p "$(dirname "$dir")"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >"$dir.configure.log" 2>&1 ||
            { tail -40 "$dir.configure.log"; return 1; }
    fi
    cmake --build "$dir" -j "${CLICKER_JOBS:-$(nproc)}" --target "$@" >"$dir.build.log" 2>&1 || { tail -40 "$dir.build.log"; return 1; }
}

# press_stat WINDOW
press_stat() {
    click_control "$1" Button1
}

# The window manager goes before the display, so that it does not complain
# of a lost server at the end.
stop_window_manager() {
    [ -z "${SPAWNED_OPENBOX:-}" ] || stop_spawned "$SPAWNED_OPENBOX"
}

# CPU ticks and memory of a process, as /proc shows them.
proc_stat() { cat "/proc/$1/stat"; }
proc_status() { cat "/proc/$1/status"; }

# The times the threads of a process went to sleep (voluntary context
# switches, all threads): each one ends in a wake-up.
sleeps_of() { # PID
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '$1 == "voluntary_ctxt_switches:" { n += $2 } END { print n + 0 }'
}

seconds_of() { awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }'; }
# The machine's load (1, 5, 15 min): other work on it moves the figures.
load() { cut -d' ' -f1-3 /proc/loadavg; }

# A stage of a benchmark sets: TARGET_LOG (the click target's log),
# BUTTONS_LOG (the raw button probe's log: x11_probe buttons), WINDOW (the
# clicker's window) and results (the folder of the logs).

# The time at which the X server handled the release of the click on "Stat":
# the first release that the raw-event probe saw after line FROM of its log.
# (Read to the end: a run at 1 ms leaves thousands of releases after it, and
# a reader that left early would end the writer with SIGPIPE.)
stat_release_after() { # FROM
    lines_after "$BUTTONS_LOG" "$1" release | awk 'NR == 1 { print $3 }'
}

# One run of the clicker: types the values, presses "Stat", waits for the
# end. The clicks go into $results/NAME-clicker.log, the start (the release
# of the click on "Stat") into $results/NAME-clicker.start.
clicker_run() { # PERIOD RUN NAME
    set_run "$WINDOW" "$1" "$2"
    clicker_go "$@"
}

# The same with the values typed already (set_run): what it does is the
# run's alone, for a reading of CPU around it.
clicker_go() { # PERIOD RUN NAME
    local run=$2 name=$3 from_target from_buttons
    from_target=$(line_count "$TARGET_LOG")
    from_buttons=$(line_count "$BUTTONS_LOG")
    press_stat "$WINDOW"
    # The run's own length, then until its last click has arrived.
    sleep "$(seconds_of "$run")"
    wait_quiet "$TARGET_LOG" 300 30 || log "clicks still arriving after the run of $run ms"
    lines_after "$TARGET_LOG" "$from_target" >"$results/$name-clicker.log"
    stat_release_after "$from_buttons" >"$results/$name-clicker.start"
    [ -s "$results/$name-clicker.start" ] || fail "no release of the Stat click was seen"
}
