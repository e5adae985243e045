#!/usr/bin/env bash
# The Wine prefix every Windows system test of a build copies (start_wine):
# made once, where each test made its own before (20 s a test, 45 s under
# emulation), and removed after the last of them (a CTest fixture).
#   wine_prefix.sh setup FOLDER win32|win64 WINDOW_PROBE
#   wine_prefix.sh cleanup FOLDER
source "$(dirname "$0")/wine_lib.sh"
action=$1 folder=$2
case "$action" in
setup)
    use_build "$3" "$4"
    # Made on a display, as each test made its prefix on its own.
    start_xvfb 1920x1080
    make_wine_prefix_model "$folder"
    ;;
cleanup) rm -rf "$folder" ;;
*) fail "usage: wine_prefix.sh setup FOLDER BUILD WINDOW_PROBE | cleanup FOLDER" ;;
esac
