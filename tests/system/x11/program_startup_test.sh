#!/usr/bin/env bash
# Project1 without a way to inject input says why in one line and ends with
# a non-zero status, before any window appears: no display at all, a display
# that cannot be opened, and an X server without the XTEST extension.
#   program_startup_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/x11_lib.sh"

build=$1

# Runs the program with the given environment changes; sets STATUS and
# MESSAGE (its whole error output).
run_program() {
    local err=$SYSTEM_TEST_TMP/stderr
    STATUS=0
    timeout 20 env "$@" "$build/Project1" 2>"$err" >/dev/null || STATUS=$?
    MESSAGE=$(cat "$err")
}

expect_refusal() { # what pattern
    [ "$STATUS" -ne 0 ] || fail "$1: the program ended with status 0"
    [ "$STATUS" -ne 124 ] || fail "$1: the program did not end"
    [ "$(wc -l <<<"$MESSAGE")" -eq 1 ] || fail "$1: want one line, got: $MESSAGE"
    grep -q -E "$2" <<<"$MESSAGE" || fail "$1: the message does not say why: $MESSAGE"
    echo "$1: status $STATUS, '$MESSAGE'"
}

run_program -u DISPLAY
expect_refusal "no DISPLAY" '^Project1: .*DISPLAY'

# A display number that nobody serves.
unserved=$(free_display)
run_program DISPLAY=":$unserved"
expect_refusal "unserved display" "^Project1: .*\":$unserved\""

# An X server without XTEST.
n=$(free_display)
spawn XVFB Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp -noreset -extension XTEST
export DISPLAY=":$n"
wait_for 10 xdpyinfo || fail "Xvfb did not start"
xdpyinfo | grep -q XTEST && fail "this Xvfb still offers XTEST"
run_program
expect_refusal "no XTEST" '^Project1: .*XTEST'
echo "PASS: every start without input injection is refused in one line"
