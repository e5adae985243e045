# shellcheck shell=bash
# Shared by the Wine system tests (bash), on top of ../lib.sh.
#   source tests/system/win32/wine_lib.sh
#   use_build win32|win64 EXE...   # sets WINE; failures name the build

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

# What each build's code must report (input_probe build): a test can never
# pass by running the other build's programs.
declare -A BUILD_MACHINE=([win32]=i386 [win64]=x86-64)
declare -A BUILD_FACTS=(
    # 32-bit code on a 64-bit system: Windows runs it under WOW64.
    [win32]="pointer-bytes 4 wow64 1 input-bytes 28"
    [win64]="pointer-bytes 8 wow64 0 input-bytes 40"
)
declare -A BUILD_ELF_CLASS=([win32]=1 [win64]=2)

# The build under test: its loader in WINE, its name in every failure. The
# 32-bit build runs natively, or emulated, or is skipped (use_wine32).
use_build() { # BUILD EXE...
    BUILD=$1
    shift
    FAIL_CONTEXT=$BUILD
    [ -n "${BUILD_MACHINE[$BUILD]:-}" ] || fail "unknown build '$BUILD' (win32 or win64)"
    [ "$BUILD" != win32 ] || use_wine32
    local exe
    for exe in "$@"; do
        [ "$(exe_machine "$exe")" = "${BUILD_MACHINE[$BUILD]}" ] ||
            fail "$exe is built for $(exe_machine "$exe"), not ${BUILD_MACHINE[$BUILD]}"
    done
    WINE=$(wine_loader "$1")
}

# Runs the input probe's self-report: the code under test is the build's.
check_build_code() { # INPUT_PROBE
    local facts
    facts=$(wine_run 30 "$1" build | tr -d '\r') || fail "the input probe did not run: $facts"
    echo "code: $facts"
    [ "$facts" = "${BUILD_FACTS[$BUILD]}" ] || fail "the probe runs as '$facts', want '${BUILD_FACTS[$BUILD]}'"
}

# A running Windows program's process is a 32-bit or a 64-bit one as its
# build is: ELF class 1 or 2 of the program it runs (under emulation, the
# emulated one).
check_process_build() { # PID
    local program class
    program=$(process_program "$1") || fail "process $1 runs no program that can be told"
    class=$(od -An -t u1 -j 4 -N 1 "$program" 2>/dev/null | tr -d ' ')
    [ "$class" = "${BUILD_ELF_CLASS[$BUILD]}" ] ||
        fail "process $1 runs ELF class '${class}', want ${BUILD_ELF_CLASS[$BUILD]} ($(readlink -f "$program"))"
    echo "process $1 runs $(readlink -f "$program"), ELF class $class"
}

# Runs a Windows program of the build to its end, for at most `seconds`
# (more under emulation: WINE_LIMIT_FACTOR).
wine_run() { # seconds program args...
    local seconds=$1
    shift
    timeout $((seconds * WINE_LIMIT_FACTOR)) "$WINE" "$@"
}

# Runs one of Wine's own tools (regedit, reg) that set up the prefix: the
# 64-bit ones, whichever build is under test, so that both builds find the
# same settings.
prefix_tool() { # seconds tool args...
    local seconds=$1
    shift
    timeout $((seconds * WINE_LIMIT_FACTOR)) "$WINE64" "$@"
}

# Starts the window probe that stays running (window_probe.exe serve), for
# probe_ask, and asks it the window's design (DESIGN_QUERY). It is reached
# through the pipes WINDOW_PROBE_PIPES.in and .out, from later tests of a
# fixture too (connect_window_probe).
start_window_probe() { # WINDOW_PROBE
    WINDOW_PROBE_PIPES=$SYSTEM_TEST_TMP/window-probe
    mkfifo "$WINDOW_PROBE_PIPES.in" "$WINDOW_PROBE_PIPES.out"
    connect_window_probe
    # Started here rather than by spawn: a command put in the background
    # gets /dev/null as its input unless the command itself redirects it.
    # Its errors go where spawn puts a fixture's.
    local errors=/dev/stderr
    [ -z "${FIXTURE_SETUP_DIR:-}" ] || errors=$FIXTURE_SETUP_DIR/WINDOW_PROBE.log
    "$WINE" "$1" serve <&"$WINDOW_PROBE_IN" >&"$WINDOW_PROBE_OUT" 2>>"$errors" &
    SYSTEM_TEST_PIDS+=($!)
    probe_ask design caption >/dev/null || fail "the window probe does not answer"
}

# Starts the program (SPAWNED_PROGRAM) and the window probe together: each
# Wine start takes seconds under emulation, and the two overlap.
start_program_and_probe() { # PROGRAM WINDOW_PROBE
    spawn PROGRAM "$WINE" "$1"
    start_window_probe "$2"
}

# Opens the running window probe's pipes for probe_ask, and asks it the
# window's design (DESIGN_QUERY). An answer left unread by a test that was
# stopped in the middle of it is dropped.
connect_window_probe() {
    # Both ends open read-write here: no open waits for the other side.
    exec {WINDOW_PROBE_IN}<>"$WINDOW_PROBE_PIPES.in" {WINDOW_PROBE_OUT}<>"$WINDOW_PROBE_PIPES.out"
    local line
    while read -r -t 0 -u "$WINDOW_PROBE_OUT"; do
        IFS= read -r -t 1 -u "$WINDOW_PROBE_OUT" line || break
    done
    DESIGN_QUERY=(probe_ask design)
}

# The first line of the probe's facts on the window with CAPTION: its place,
# size, and whether it is shown.
window_place() { # CAPTION
    probe_ask window "$1" | head -1
}

# Succeeds once Windows shows the window with CAPTION.
window_shown() { # CAPTION
    window_place "$1" | grep -q ' visible 1$'
}

# Asks the running window probe one question (its words) and prints the
# answer; the status is the probe's. The whole answer is read before any of
# it is printed: a reader that stops early (head -1) leaves nothing of it
# for the next question. A probe that has not answered in time hangs: that
# ends the test, from a command substitution too.
probe_ask() { # QUESTION...
    local IFS=$'\t' line answer="" limit=$((20 * WINE_LIMIT_FACTOR))
    printf '%s\n' "$*" >&"$WINDOW_PROBE_IN"
    while IFS= read -r -t "$limit" -u "$WINDOW_PROBE_OUT" line; do
        line=${line%$'\r'}
        if [[ "$line" =~ ^done\ ([0-9]+)$ ]]; then
            printf '%s' "$answer"
            return "${BASH_REMATCH[1]}"
        fi
        answer+=$line$'\n'
    done
    echo "FAIL: ${FAIL_CONTEXT:+$FAIL_CONTEXT: }the window probe did not answer '$*' within $limit s" >&2
    kill -TERM $$
    exit 1
}

# A Chinese Windows has the face 宋体 (SimSun); this prefix gets the
# installed CJK font under both names, so the window's captions render. A
# copy of the tests' prefix (WINE_PREFIX_MODEL) has them already.
add_cjk_font_names() {
    [ -z "${WINE_PREFIX_MODEL:-}" ] || return 0
    local reg=$SYSTEM_TEST_TMP/cjk-font.reg
    {
        printf '\xff\xfe'
        printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
            '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
            '"宋体"="WenQuanYi Zen Hei"' '"SimSun"="WenQuanYi Zen Hei"' '' | iconv -f UTF-8 -t UTF-16LE
    } >"$reg"
    prefix_tool 60 regedit /S "$(winpath "$reg")" || fail "regedit did not take the font names"
}

# Makes the prefix that start_wine copies at FOLDER (in place of any made
# before), as start_wine and add_cjk_font_names would make it, for the
# programs of the build under test (use_build): 32-bit Wine's half is made
# under the emulator where it runs emulated.
make_wine_prefix_model() { # FOLDER
    local folder=$1
    unset WINE_PREFIX_MODEL
    start_wine
    add_cjk_font_names
    # Wine writes the registry out when its server ends, 3 s after its last
    # program (wineboot's) has.
    WINEPREFIX="$WINEPREFIX" timeout $((30 * WINE_LIMIT_FACTOR)) "$WINESERVER" -w || fail "Wine's server did not end"
    rm -rf "$folder"
    mkdir -p "$(dirname "$folder")"
    mv "$WINEPREFIX" "$folder" || fail "could not move the prefix to $folder"
    echo "a Wine prefix for the tests in $folder"
}

# Starts the click recorder over a screen rectangle; it logs to `log`
# (with --times, in the X click target's lines, as expect_click_run reads
# them). It takes clicks once recorder_ready has seen it ready: a test can
# start other programs meanwhile (each Wine start takes seconds under
# emulation).
start_recorder() { # recorder left top width height log [--times]
    spawn RECORDER "$WINE" "$1" "${@:7}" "$2" "$3" "$4" "$5" "$(winpath "$6")"
}

# Waits for the recorder logging to LOG to be ready.
recorder_ready() { # log
    wait_for $((30 * WINE_LIMIT_FACTOR)) grep -q '^ready' "$1" || fail "the click recorder did not start"
}

# What a recorder logged after its first line ("ready"): one click, move
# or key a line (lines_after LOG 1 KIND picks some).
recorded() { # log
    lines_after "$1" 1
}

# Saves the part of the screen around a rectangle.
screenshot_region() { # file left top width height
    local file=$1 whole=$SYSTEM_TEST_TMP/whole-screen.png
    screenshot "$whole"
    mkdir -p "$(dirname "$file")"
    convert "$whole" -crop "${4}x${5}+${2}+${3}" +repage "$file" 2>/dev/null || echo "note: cropping $file failed" >&2
}

