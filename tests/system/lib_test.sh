#!/usr/bin/env bash
# The shell library's own facts that no display shows: reading the pointer
# left of and above the primary monitor, telling a 32-bit from a 64-bit
# Windows program, telling a machine without 32-bit support from a missing
# or broken 32-bit Wine, choosing native 32-bit code or emulation, the
# emulator's namespace, the program an emulated process runs, asking the
# design once, whether typed keys reach a window, reading a log after a
# line, waiting, stopping by pid, fixtures shared by several tests, and
# following a program into a desktop's sandbox.
#   lib_test.sh
source "$(dirname "$0")/lib.sh"
fake=$SYSTEM_TEST_TMP/fake
mkdir -p "$fake"

echo "== pointer_position reads what xdotool reports, negative too"
while IFS='|' read -r reported want; do
    printf '#!/bin/sh\necho "%s screen:0 window:4194305"\n' "$reported" >"$fake/xdotool"
    chmod +x "$fake/xdotool"
    got=$(PATH=$fake:$PATH pointer_position)
    [ "$got" = "$want" ] || fail "xdotool said '$reported': pointer_position gave '$got', want '$want'"
done <<'CASES'
x:500 y:550|500 550
x:-1280 y:300|-1280 300
x:-1 y:-1080|-1 -1080
x:0 y:0|0 0
CASES

echo "== keysyms names the keys that type a number, its sign too"
while IFS='|' read -r number want; do
    keysyms "$number"
    [ "${KEYSYMS[*]}" = "$want" ] || fail "keysyms $number gave '${KEYSYMS[*]}', want '$want'"
done <<'CASES'
0|0
1679|1 6 7 9
-50|minus 5 0
-1920|minus 1 9 2 0
CASES

echo "== window_focused: keys reach the window by its X focus, or by PointerRoot with the pointer over it"
# The fake answers as xdotool does: the focused window's id, or an error for
# PointerRoot (1) and None (0); and the window under the pointer.
printf '%s\n' '#!/bin/sh' 'case "$1" in' \
    'getwindowfocus) [ -z "$FOCUS_ID" ] || echo "$FOCUS_ID"; [ -z "$FOCUS_ERROR" ] || { echo "$FOCUS_ERROR" >&2; exit 1; } ;;' \
    'getmouselocation) printf "X=10\nY=20\nSCREEN=0\nWINDOW=%s\n" "$UNDER" ;;' 'esac' >"$fake/xdotool"
chmod +x "$fake/xdotool"
while IFS='|' read -r id error under want; do
    got=yes
    FOCUS_ID=$id FOCUS_ERROR=$error UNDER=$under PATH=$fake:$PATH window_focused 4194310 || got=no
    [ "$got" = "$want" ] || fail "focus '$id$error', pointer over $under: window_focused said $got, want $want"
done <<'CASES'
4194310||77|yes
6291462||4194310|no
|XGetInputFocus returned the focused window of 1. This is likely a bug in the X server.|4194310|yes
|XGetInputFocus returned the focused window of 1. This is likely a bug in the X server.|6291462|no
|XGetInputFocus returned the focused window of 0. This is likely a bug in the X server.|4194310|no
CASES

echo "== exe_machine reads the PE header"
# A DOS header whose e_lfanew (at 0x3c) points to "PE\0\0" and the machine.
pe_file() { # FILE MACHINE_BYTES
    { printf 'MZ'; head -c 58 /dev/zero; printf '\x40\x00\x00\x00'; printf 'PE\x00\x00'; printf "$2"; head -c 64 /dev/zero; } >"$1"
}
pe_file "$fake/i386.exe" '\x4c\x01'
pe_file "$fake/x64.exe" '\x64\x86'
pe_file "$fake/arm64.exe" '\x64\xaa'
while read -r file want; do
    got=$(exe_machine "$fake/$file")
    [ "$got" = "$want" ] || fail "exe_machine $file gave '$got', want '$want'"
done <<'CASES'
i386.exe i386
x64.exe x86-64
arm64.exe unknown
missing.exe unknown
CASES
[ "$(wine_loader "$fake/i386.exe")" = "$WINE32" ] || fail "an i386 program does not get the 32-bit loader"
[ "$(wine_loader "$fake/x64.exe")" = "$WINE64" ] || fail "an x86-64 program does not get the 64-bit loader"

echo "== wine32_unavailable: no 32-bit support is a skip, a missing or broken Wine a fault"
# An i386 ELF file the kernel cannot start stands for a kernel without 32-bit support.
{ printf '\x7fELF\x01\x01\x01'; head -c 9 /dev/zero; printf '\x02\x00\x03\x00'; head -c 200 /dev/zero; } >"$fake/no-ia32"
printf '#!/bin/sh\necho "wine: could not load kernel32.dll" >&2\nexit 1\n' >"$fake/broken-wine"
printf '#!/bin/sh\necho wine-8.0\n' >"$fake/working-wine"
chmod +x "$fake/no-ia32" "$fake/broken-wine" "$fake/working-wine"
while IFS='|' read -r loader want_status want_text; do
    status=0
    why=$(WINE32=$fake/$loader wine32_unavailable) || status=$?
    [ "$status" = "$want_status" ] || fail "WINE32=$loader: status $status, want $want_status ($why)"
    # shellcheck disable=SC2053 # the wanted text is a pattern
    [[ "$why" == $want_text ]] || fail "WINE32=$loader: '$why' does not match '$want_text'"
    echo "$loader: status $status: ${why:-(runs)}"
done <<'CASES'
no-ia32|0|this machine cannot execute 32-bit x86 code (*)
missing|2|32-bit Wine (*) is not installed*
broken-wine|2|32-bit Wine does not start (status 1)*could not load kernel32.dll
working-wine|0|
CASES

echo "== wine32_mode: native, else emulated, else a skip, and a missing emulator a fault"
# The fake emulator stands for qemu: run by the namespace's binfmt_misc
# handler, it says what it was given.
printf '#!/bin/sh\necho "emulated $*"\n' >"$fake/emulator"
printf '#!/bin/sh\necho "unshare: unshare failed: Operation not permitted" >&2\nexit 1\n' >"$fake/unshare"
chmod +x "$fake/emulator" "$fake/unshare"
mkdir -p "$fake/no-namespaces"
mv "$fake/unshare" "$fake/no-namespaces/"
while IFS='|' read -r loader emulator path want_status want_text; do
    status=0
    mode=$(PATH=$path:$PATH WINE32=$fake/$loader EMULATOR_I386=$fake/$emulator wine32_mode) || status=$?
    [ "$status" = "$want_status" ] || fail "$loader, $emulator, PATH $path: status $status, want $want_status ($mode)"
    # shellcheck disable=SC2053 # the wanted text is a pattern
    [[ "$mode" == $want_text ]] || fail "$loader, $emulator, PATH $path: '$mode' does not match '$want_text'"
    echo "$loader, $emulator, PATH $path: status $status: $mode"
done <<CASES
working-wine|missing|/nonexistent|0|native
no-ia32|emulator|/nonexistent|0|emulated
no-ia32|missing|/nonexistent|2|the emulator * is not installed*
no-ia32|emulator|$fake/no-namespaces|1|this machine cannot execute 32-bit x86 code (*), and cannot emulate it: *Operation not permitted*
broken-wine|emulator|/nonexistent|2|32-bit Wine does not start*
CASES

echo "== the emulator's namespace registers i386 programs in there only"
outside() { ls -A /proc/sys/fs/binfmt_misc; grep -c binfmt_misc /proc/mounts || true; }
before=$(outside)
mkdir -p "$fake/namespace"
status=0
inside=$(exec_in_i386_namespace "$fake/namespace" cat /proc/sys/fs/binfmt_misc/i386 2>&1) || status=$?
if [ $status -eq 0 ]; then
    for line in enabled "interpreter $fake/namespace/i386-emulator" "flags: F"; do
        grep -qxF "$line" <<<"$inside" || fail "inside the namespace the handler lacks '$line': $inside"
    done
    [ "$(outside)" = "$before" ] || fail "binfmt_misc outside changed: '$before' became '$(outside)'"
    echo "registered inside; outside binfmt_misc as before: ${before//$'\n'/ }"
else
    echo "not checked: this machine makes no such namespace (status $status): $inside"
fi

echo "== process_program: the emulated program of an emulator's process, else the process's own"
cp "$(command -v bash)" "$fake/emu-bash"
saved_options=("${EMULATOR_OPTIONS[@]}")
# bash -c SCRIPT stands for the emulator and its options; the script keeps
# bash running, itself, with no child left behind when it is stopped: it
# waits on a pipe that nobody writes.
mkfifo "$fake/never"
EMULATOR_OPTIONS=(-c "read -r -t 30 _ <>$fake/never; :")
while IFS='|' read -r emulator guest want; do
    if [ -n "$emulator" ]; then
        (cd "$fake" && exec "./$emulator" "${EMULATOR_OPTIONS[@]}" "$guest") &
    else
        sleep 30 &
    fi
    pid=$!
    # Until the background shell has started the command, it runs our bash.
    wait_for 10 sh -c '[ "$(readlink "/proc/$0/exe")" != "$1" ]' "$pid" "$(readlink "/proc/$$/exe")" ||
        fail "the process to look at did not start"
    got=$(EMULATOR_I386=$fake/emu-bash process_program "$pid") || got="(status $?)"
    # Read while the process runs: a relative path goes through its folder.
    got=$(readlink -f "$got") || true
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    [ "$got" = "$(readlink -f "$want")" ] || fail "emulator '$emulator', guest '$guest': '$got', want '$want'"
done <<CASES
emu-bash|$fake/no-ia32|$fake/no-ia32
emu-bash|no-ia32|$fake/no-ia32
||$(command -v sleep)
CASES
EMULATOR_OPTIONS=("${saved_options[@]}")

echo "== lines_after: the lines after line FROM that begin with one of the kinds"
log=$fake/events.log
printf '%s\n' ready "press 1 5 6" "release 1 5 6" "motion 7 8" "left down 3 4" "left up 3 4" "pressed 9 9" \
    "enter 1 2" "press 3 1 1" >"$log"
while IFS='|' read -r from kinds want; do
    kind_list=()
    [ -z "$kinds" ] || IFS=, read -r -a kind_list <<<"$kinds"
    got=$(lines_after "$log" "$from" "${kind_list[@]}" | tr '\n' ',')
    [ "$got" = "$want" ] || fail "lines_after $from $kinds: '$got', want '$want'"
done <<'CASES'
0|press|press 1 5 6,press 3 1 1,
1|press,release|press 1 5 6,release 1 5 6,press 3 1 1,
2|press|press 3 1 1,
0|left down|left down 3 4,
0|left|left down 3 4,left up 3 4,
6||pressed 9 9,enter 1 2,press 3 1 1,
9|press|
0|nothing|
CASES
[ -z "$(lines_after "$fake/no-such.log" 0 press)" ] || fail "lines_after read a log that does not exist"
lines_reach "$log" 0 2 press || fail "lines_reach: two presses are there"
! lines_reach "$log" 0 3 press || fail "lines_reach: a third press is not there"
! lines_reach "$log" 3 2 press release || fail "lines_reach: after line 3 there is one press and no release"

echo "== wait_for: a condition that comes true in time, one that never does"
( sleep 0.3 && : >"$fake/later" ) &
waited=$SECONDS
wait_for 5 test -e "$fake/later" || fail "wait_for did not see the file that came"
[ $((SECONDS - waited)) -le 2 ] || fail "wait_for took $((SECONDS - waited)) s for a file that came after 0.3 s"
wait "$!"
waited=$SECONDS
! wait_for 1 test -e "$fake/never-there" || fail "wait_for succeeded on a condition that never held"
prints "a b" echo a b || fail "prints: echo a b prints a b"
! prints "a" echo a b || fail "prints: echo a b does not print a"
[ $((SECONDS - waited)) -ge 1 ] || fail "wait_for gave up before its time"

echo "== wait_quiet: a log quiet already, one that goes quiet, one that never does"
quiet_log=$fake/quiet.log
echo line >"$quiet_log"
touch -d '-2 seconds' "$quiet_log"
started=$(date +%s%3N)
wait_quiet "$quiet_log" 500 5 || fail "a log unchanged for 2 s is not quiet"
[ $(($(date +%s%3N) - started)) -lt 400 ] || fail "a log quiet already took $(($(date +%s%3N) - started)) ms"
: >"$quiet_log"
spawn WRITER sh -c 'for i in 1 2 3 4 5 6 7 8; do echo "$i" >>"$0"; sleep 0.1; done' "$quiet_log"
wait_quiet "$quiet_log" 500 5 || fail "a log that stopped growing is not quiet"
[ "$(line_count "$quiet_log")" = 8 ] || fail "quiet while lines still came: $(line_count "$quiet_log") of 8"
spawn ENDLESS sh -c 'while :; do echo x >>"$0"; sleep 0.1; done' "$quiet_log"
# Once it writes: before that the log's last line is the first writer's,
# half a second old, and so quiet already.
wait_for 5 lines_reach "$quiet_log" 8 1 || fail "the endless writer wrote nothing"
! wait_quiet "$quiet_log" 500 2 || fail "a log that grows every 0.1 s was taken for quiet"
stop_spawned "$SPAWNED_ENDLESS"

echo "== pointer_at compares the pointer with a point"
printf '#!/bin/sh\necho "x:-12 y:40 screen:0 window:1"\n' >"$fake/xdotool"
chmod +x "$fake/xdotool"
PATH=$fake:$PATH pointer_at -12 40 || fail "pointer_at: the pointer is at -12 40"
! PATH=$fake:$PATH pointer_at 12 40 || fail "pointer_at: the pointer is not at 12 40"

echo "== stop_spawned: a process that ends on TERM, one that ignores it, one gone already"
spawn OBEYS sleep 30
spawn IGNORES bash -c 'trap "" TERM; : >"$0"; while :; do sleep 0.1; done' "$fake/ignoring"
wait_for 10 test -e "$fake/ignoring" || fail "the process that ignores TERM did not start"
for name in OBEYS IGNORES; do
    pid=$(eval echo "\$SPAWNED_$name")
    stop_spawned "$pid"
    process_gone "$pid" || fail "stop_spawned left $name ($pid) running"
done
stop_spawned "$SPAWNED_OBEYS" || fail "stop_spawned failed on a process that has ended"

echo "== fixtures: a setup's processes outlive it, its tests share them, its cleanup stops exactly those"
lib=$(dirname "$0")/lib.sh
fixture=$fake/fixture
# The setup's output must close when it ends, though what it started runs
# on: CTest waits for it (a command substitution here does too).
# Its folder is made in this test's, which goes when this test ends.
output=$(TMPDIR=$fake timeout 20 bash -c 'source "$0"; fixture_setup "$1"; spawn SLEEPER sleep 300; answer=42
    echo "sleeper $SPAWNED_SLEEPER"; fixture_keep answer' "$lib" "$fixture") ||
    fail "the setup did not end, or failed: $output"
sleeper=${output#sleeper }
# Stopped when this test fails before the cleanup does.
SYSTEM_TEST_PIDS+=("$sleeper")
! process_gone "$sleeper" || fail "the setup's process ended with the setup"
# A test sees the variables and adds a process of its own that outlives it.
late=$(bash -c 'source "$0"; fixture_use "$1"; [ "$answer" = 42 ] || fail "answer is $answer"
    fixture_spawn LATE sleep 300; echo "$SPAWNED_LATE"' "$lib" "$fixture") || fail "the fixture's test failed: $late"
SYSTEM_TEST_PIDS+=("$late")
! process_gone "$late" || fail "the process a test added ended with the test"
[ "$(bash -c 'source "$0"; fixture_use "$1"; echo "$SPAWNED_LATE"' "$lib" "$fixture")" = "$late" ] ||
    fail "a later test does not see the process an earlier one added"
# A pid whose start time differs is another process by now: this shell.
echo "$$ 1" >>"$fixture/pids"
fixture_tmp=$(bash -c 'source "$0"; fixture_use "$1"; echo "$FIXTURE_TMP"' "$lib" "$fixture")
[ -d "$fixture_tmp" ] || fail "the setup's folder is gone while its fixture runs"
fixture_stop "$fixture"
process_gone "$sleeper" || fail "the cleanup left the setup's process running"
process_gone "$late" || fail "the cleanup left the test's process running"
[ ! -e "$fixture" ] && [ ! -e "$fixture_tmp" ] || fail "the cleanup left the fixture's folders"
status=0
bash -c 'source "$0"; fixture_use "$1"' "$lib" "$fixture" 2>/dev/null || status=$?
[ "$status" = 1 ] || fail "a test without its fixture ended with status $status, want 1"
# A setup that skips skips its tests, for its reason.
status=0
bash -c 'source "$0"; fixture_setup "$1"; skip "no such machine here"' "$lib" "$fixture" >/dev/null || status=$?
[ "$status" = "$SKIP_STATUS" ] || fail "the skipping setup ended with status $status"
status=0
output=$(bash -c 'source "$0"; fixture_use "$1"' "$lib" "$fixture") || status=$?
[ "$status" = "$SKIP_STATUS" ] && [ "$output" = "SKIP: no such machine here" ] ||
    fail "a test of a skipped fixture: status $status, '$output'"
fixture_stop "$fixture"

echo "== follow_into_desktop: the program in the sandbox, else why the sandbox ended, from its log"
# A sandbox that runs its command as its child, as bwrap does, and one that
# cannot be made.
printf '#!/bin/sh\n"$@"\nexit $?\n' >"$fake/sandbox"
printf '#!/bin/sh\necho "sandbox: cannot mount /proc" >&2\nexit 1\n' >"$fake/no-sandbox"
chmod +x "$fake/sandbox" "$fake/no-sandbox"
while IFS='|' read -r sandbox program want; do
    status=0
    output=$(bash -c 'source "$0"; DESKTOP_RUN=("$1")
        spawn PROGRAM "${DESKTOP_RUN[@]}" sh -c "$2" 2>"$SYSTEM_TEST_TMP/program.log"
        follow_into_desktop PROGRAM "$SYSTEM_TEST_TMP/program.log"
        wait_for 5 prints sleep ps -o comm= -p "$SPAWNED_PROGRAM"; ps -o comm= -p "$SPAWNED_PROGRAM"' \
        "$lib" "$fake/$sandbox" "$program" 2>&1) || status=$?
    [ "$output" = "$want" ] || fail "$program in $sandbox: follow_into_desktop said '$output' (status $status), want '$want'"
done <<'CASES'
sandbox|exec sleep 300|sleep
no-sandbox|exec sleep 300|FAIL: PROGRAM ended in the desktop's sandbox as it started (status 1): sandbox: cannot mount /proc
sandbox|echo no display here >&2; exit 3|FAIL: PROGRAM ended in the desktop's sandbox as it started (status 3): no display here
CASES

echo "== design asks once and keeps the answer"
printf '#!/bin/sh\necho "$*" >>"%s"\necho "answer to $*"\n' "$fake/asked" >"$fake/design-tool"
chmod +x "$fake/design-tool"
DESIGN_QUERY=("$fake/design-tool")
[ "$(design control Edit1)" = "answer to control Edit1" ] || fail "design did not pass the question on"
[ "$(design control Edit1)" = "answer to control Edit1" ] || fail "design's kept answer differs"
[ "$(design caption)" = "answer to caption" ] || fail "design mixed up two questions"
[ "$(cat "$fake/asked")" = "$(printf 'control Edit1\ncaption')" ] || fail "design asked: $(cat "$fake/asked")"
echo "== regex_literal matches its text alone, whatever characters a caption holds"
# Each text against itself, and against a text its special characters would
# match if they were read as an expression's.
while IFS=$'\t' read -r text other; do
    grep -qxE "$(regex_literal "$text")" <<<"$text" || fail "'$text' does not match itself"
    ! grep -qxE "$(regex_literal "$text")" <<<"$other" || fail "'$text' matches '$other' too"
done <<'CASES'
2013-11.11	2013-11a11
Clicker 2.0 (try)	Clicker 2.0 try
a+b*c?	aab
[x]{2}	xx
one|two	one
CASES
echo "PASS: lib"
