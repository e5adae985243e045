# shellcheck shell=bash
# Wine for the Windows builds: which loader runs an .exe, a prefix of our
# own, and its end. Functions only, no side effects on sourcing: sourced by
# tests/system/lib.sh, scripts/test and scripts/wine-run alike.

# The 32-bit loader runs i386 programs, the 64-bit one x86-64 programs; a
# 64-bit prefix serves both. WINE32 may name another 32-bit loader.
WINE64=/usr/lib/wine/wine64
WINE32=${WINE32:-/usr/lib/wine/wine}
WINESERVER=/usr/lib/wine/wineserver

# Uses PREFIX as this process's Wine prefix, quiet, without the Mono and
# Gecko installers. A caller's own WINEDEBUG or WINEDLLOVERRIDES stays.
wine_environment() { # PREFIX
    export WINEPREFIX=$1
    export WINEDEBUG="${WINEDEBUG:--all}"
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
}

# Makes the prefix when it is not there yet, always as a 64-bit one: made by
# the 32-bit loader it could run no 64-bit program.
init_wine_prefix() {
    [ -f "$WINEPREFIX/system.reg" ] || timeout 120 "$WINE64" wineboot --init >/dev/null 2>&1
}

# Wine's processes are daemons, not our children: they are known by the
# prefix in their environment, which is ours alone.
wine_processes() {
    grep -lsz "^WINEPREFIX=$WINEPREFIX\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

# Ends the wineserver of our prefix and waits for its processes to go
# (killing those still there after 10 s).
end_wine() {
    WINEPREFIX="$WINEPREFIX" timeout 20 "$WINESERVER" -k >/dev/null 2>&1 || true
    local tries=0 pids
    while pids=$(wine_processes) && [ -n "$pids" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    # shellcheck disable=SC2086 # one pid a word
    [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
}

# The Windows name of a Unix path: Wine maps / to drive Z:.
winpath() {
    local path=$1
    echo "Z:${path//\//\\}"
}

# The machine a Windows program is built for, from its PE header: i386,
# x86-64, or "unknown".
exe_machine() { # EXE
    local pe machine
    # The PE header's offset is at 0x3c; the machine field follows "PE\0\0".
    pe=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ')
    machine=$(od -An -t x2 -j $((${pe:-0} + 4)) -N 2 "$1" 2>/dev/null | tr -d ' ')
    case "$machine" in
    014c) echo i386 ;;
    8664) echo x86-64 ;;
    *) echo unknown ;;
    esac
}

# The loader that runs EXE.
wine_loader() { # EXE
    if [ "$(exe_machine "$1")" = i386 ]; then echo "$WINE32"; else echo "$WINE64"; fi
}

# Why this machine cannot run 32-bit Windows programs, or nothing when it
# can. Exit status 2 when 32-bit Wine is not installed at all (a setup
# fault, not a machine without 32-bit support).
wine32_unavailable() {
    if [ ! -e "$WINE32" ]; then
        echo "32-bit Wine ($WINE32) is not installed: scripts/setup installs wine32"
        return 2
    fi
    local status=0 output
    output=$("$WINE32" --version 2>&1) || status=$?
    # 126: the kernel refuses to execute the i386 loader (no 32-bit support).
    if [ $status -eq 126 ]; then
        echo "this machine cannot execute 32-bit x86 code (${output##*: })"
    elif [ $status -ne 0 ]; then
        echo "32-bit Wine does not start (status $status): $output"
        return 2
    fi
}

# CTest's mark of a test that could not run here (SKIP_RETURN_CODE).
SKIP_STATUS=77
