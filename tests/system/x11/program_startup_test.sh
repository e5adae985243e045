#!/usr/bin/env bash
# Project1 without a way to inject input says why in one line and ends with
# a non-zero status, before any window appears: no display at all, a display
# that cannot be opened, and an X server without the XTEST extension.
#   program_startup_test.sh BUILD_DIR
source "$(dirname "$0")/../lib.sh"
use_x11_session "$1"

build=$1

run_program -u DISPLAY
expect_refusal "no DISPLAY" '^Project1: .*DISPLAY'

# A display number that nobody serves.
unserved=$(free_display)
run_program DISPLAY=":$unserved"
expect_refusal "unserved display" "^Project1: .*\":$unserved\""

# An X server without XTEST.
start_x_server XVFB 10 Xvfb -screen 0 800x600x24 -nolisten tcp -noreset -extension XTEST || fail "Xvfb did not start"
wait_for 10 xdpyinfo || fail "Xvfb on $DISPLAY does not answer"
# Read whole: grep -q would end xdpyinfo by SIGPIPE, and under pipefail the
# check would pass whatever the server offers.
extensions=$(xdpyinfo) || fail "xdpyinfo does not answer on $DISPLAY"
[[ "$extensions" != *XTEST* ]] || fail "this Xvfb still offers XTEST"
run_program
expect_refusal "no XTEST" '^Project1: .*XTEST'
echo "PASS: every start without input injection is refused in one line"
