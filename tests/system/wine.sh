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

# Limits on Wine's starts are multiplied by WINE_LIMIT_FACTOR: by
# EMULATION_LIMIT_FACTOR under emulation, where a 32-bit start takes seconds
# (4 to 5 on an idle machine, over 10 on a busy one).
WINE_LIMIT_FACTOR=${WINE_LIMIT_FACTOR:-1}
EMULATION_LIMIT_FACTOR=4

# Makes the prefix when it is not there yet, always as a 64-bit one: made by
# the 32-bit loader it could run no 64-bit program. wineboot sets up the
# prefix's 32-bit half with 32-bit programs; with "32", a prefix made where
# they could not run gets that half now.
init_wine_prefix() { # [32]
    local limit=$((120 * WINE_LIMIT_FACTOR))
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        timeout "$limit" "$WINE64" wineboot --init >/dev/null 2>&1 || return 1
        # Made with no display, for programs that need no screen (unit
        # tests): Wine's null driver gives them windows all the same. Without
        # any driver, emulated 32-bit Wine crashes after a failed
        # CreateWindow.
        [ -n "${DISPLAY:-}" ] || timeout "$limit" "$WINE64" reg add 'HKCU\Software\Wine\Drivers' \
            /v Graphics /d null /f >/dev/null 2>&1
    elif [ "${1:-}" = 32 ] && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
        timeout "$limit" "$WINE64" wineboot --update >/dev/null 2>&1
    fi
}

# A prefix of its own at TO, like the one at FROM, made in a second or two
# rather than by a wineboot (20 s, 45 s emulated). Wine's modules and data
# (nine tenths of its 700 MB) are hard links: nothing writes into them in
# place, and a copy is never updated (it has its model's .update-timestamp).
# The rest (the registry, win.ini, the users' folders) is copied. Where the
# two cannot share files, all of it is copied.
copy_wine_prefix() { # FROM TO
    if cp -a --link "$1" "$2" 2>/dev/null; then
        find "$2" -type f ! \( -name '*.dll' -o -name '*.exe' -o -name '*.drv' -o -name '*.sys' -o -name '*.ocx' \
            -o -name '*.cpl' -o -name '*.acm' -o -name '*.tlb' -o -name '*.ds' -o -name '*.nls' -o -name '*.msstyles' \) \
            -exec sh -c 'for file; do cp -p "$file" "$file.copy" && mv -f "$file.copy" "$file" || exit 1; done' sh {} +
    else
        rm -rf "$2"
        cp -a "$1" "$2"
    fi
}

# Wine's processes are daemons, not our children: they are known by the
# prefix in their environment, which is ours alone. The look itself (grep
# and cut, started with that environment) is over once it has answered: only
# processes still there count.
wine_processes() {
    local pid pids
    pids=$(grep -lsz "^WINEPREFIX=$WINEPREFIX\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3) || true
    for pid in $pids; do
        [ ! -e "/proc/$pid" ] || echo "$pid"
    done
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

# ------------------------------------------------------------ emulation
# Where the kernel runs no 32-bit code (a paravirtualised guest says "Exec
# format error"), qemu's user-mode emulator runs it: registered for i386 ELF
# programs in the binfmt_misc of a user namespace of our own (each user
# namespace has its own since Linux 6.7), never machine-wide. Debian's
# qemu-user, not qemu-user-static: the static package registers its foreign
# handlers machine-wide on hosts with systemd or binfmt-support.
EMULATOR_I386=${EMULATOR_I386:-/usr/bin/qemu-i386}
# Wine 8 reserves its address space with MAP_FIXED_NOREPLACE, which qemu 7.2
# ignores: in qemu's default address space a 32-bit Wine then loops on mmap
# for minutes; in 2 GiB it cannot map its shared user data. Given on the
# command line: QEMU_RESERVED_VA would pass into every Windows program's
# environment.
EMULATOR_OPTIONS=(-R 0x81000000)
WINE_SH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine.sh

# Inside a user namespace of its own (as its root): mounts the namespace's
# binfmt_misc and registers the emulator for i386 ELF programs, through a
# wrapper written into DIR that must stay there while the namespace lives
# (the kernel runs it by name: flag F keeps the file open, and it cannot be
# rewritten meanwhile).
register_i386_emulator() { # DIR
    local wrapper=$1/i386-emulator
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || return 1
    printf '#!/bin/sh\nexec %s %s "$@"\n' "$EMULATOR_I386" "${EMULATOR_OPTIONS[*]}" >"$wrapper"
    chmod 755 "$wrapper"
    # ELF, 32-bit, little-endian, executable or shared object, machine 3 (i386).
    printf ':i386:M::%s:%s:%s:F\n' \
        '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00' \
        '\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' \
        "$wrapper" >/proc/sys/fs/binfmt_misc/register
}

# Replaces the calling shell with COMMAND, run in a new user and mount
# namespace where i386 programs run under the emulator (the wrapper goes
# into DIR, which the caller removes once the namespace has ended). Its
# processes see the same files, display and processes as everyone else;
# nothing outside the namespace changes.
exec_in_i386_namespace() { # DIR COMMAND ARGS...
    exec unshare --user --map-root-user --mount --propagation private \
        bash -c 'source "$0" && register_i386_emulator "$1" && shift && exec "$@"' "$WINE_SH" "$@"
}

# Why 32-bit programs cannot run under emulation here, or nothing when they
# can. Exit status 2 when the emulator is not installed (a setup fault).
emulation_unavailable() {
    if [ ! -x "$EMULATOR_I386" ]; then
        echo "the emulator $EMULATOR_I386 is not installed: scripts/setup installs qemu-user"
        return 2
    fi
    local dir status=0 output
    dir=$(mktemp -d "${TMPDIR:-/tmp}/clicker-i386.XXXXXX")
    output=$( (exec_in_i386_namespace "$dir" "$WINE32" --version) 2>&1) || status=$?
    rm -rf "$dir"
    [ $status -eq 0 ] || echo "no user namespace with a binfmt_misc of its own here (status $status): ${output//$'\n'/ }"
}

# How this machine runs 32-bit Windows programs: "native" or "emulated"
# (see exec_in_i386_namespace); or, with status 1, why it cannot (a test
# skips), or, with status 2, what is missing from the set-up (a fault).
wine32_mode() {
    local why status=0
    why=$(wine32_unavailable) || status=$?
    [ $status -eq 0 ] || { echo "$why"; return $status; }
    [ -n "$why" ] || { echo native; return 0; }
    local no_emulation
    no_emulation=$(emulation_unavailable) || status=$?
    [ $status -eq 0 ] || { echo "$no_emulation"; return $status; }
    [ -n "$no_emulation" ] || { echo emulated; return 0; }
    echo "$why, and cannot emulate it: $no_emulation"
    return 1
}

# The program a process runs: for one the emulator runs, the emulated
# program (its first argument after the emulator's options: the kernel's
# /proc/PID/exe names the emulator); else its own executable.
process_program() { # PID
    local args program
    if [ "$(readlink "/proc/$1/exe")" = "$(readlink -f "$EMULATOR_I386")" ]; then
        mapfile -d '' args <"/proc/$1/cmdline" || return 1
        program=${args[1 + ${#EMULATOR_OPTIONS[@]}]:-}
        [ -n "$program" ] || return 1
        [ "${program:0:1}" = / ] || program=/proc/$1/cwd/$program
        echo "$program"
    else
        echo "/proc/$1/exe"
    fi
}

# CTest's mark of a test that could not run here (SKIP_RETURN_CODE).
SKIP_STATUS=77
