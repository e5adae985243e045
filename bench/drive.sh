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
    cmake --build "$dir" --target "$@" >"$dir.build.log" 2>&1 || { tail -40 "$dir.build.log"; return 1; }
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
