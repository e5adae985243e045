# Shared by the Wine system tests (bash), on top of ../lib.sh.
#   source tests/system/win32/wine_lib.sh

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

WINE=/usr/lib/wine/wine64

# The Windows name of a Unix path: Wine maps / to drive Z:.
winpath() {
    local path=$1
    echo "Z:${path//\//\\}"
}

# Runs a Windows program to its end, for at most `seconds`.
wine_run() { # seconds program args...
    local seconds=$1
    shift
    timeout "$seconds" "$WINE" "$@"
}

# A Chinese Windows has the face 宋体 (SimSun); this prefix gets the
# installed CJK font under both names, so the window's captions render.
add_cjk_font_names() {
    local reg=$SYSTEM_TEST_TMP/cjk-font.reg
    {
        printf '\xff\xfe'
        printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
            '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
            '"宋体"="WenQuanYi Zen Hei"' '"SimSun"="WenQuanYi Zen Hei"' '' | iconv -f UTF-8 -t UTF-16LE
    } >"$reg"
    wine_run 60 regedit /S "$(winpath "$reg")" || fail "regedit did not take the font names"
}

# Starts the click recorder over a screen rectangle; it logs to `log`.
start_recorder() { # recorder left top width height log
    local recorder=$1 log=$6
    spawn RECORDER "$WINE" "$recorder" "$2" "$3" "$4" "$5" "$(winpath "$log")"
    wait_for 30 grep -q '^ready' "$log" || fail "the click recorder did not start"
}

# The clicks in a recorder's log, without its first line.
recorded() { # log
    grep -v '^ready' "$1" || true
}

count_lines() { # pattern log
    { grep -c -- "$1" "$2" || true; } | head -1
}

# Saves the part of the screen around a rectangle.
screenshot_region() { # file left top width height
    local file=$1 whole=$SYSTEM_TEST_TMP/whole-screen.png
    screenshot "$whole"
    mkdir -p "$(dirname "$file")"
    convert "$whole" -crop "${4}x${5}+${2}+${3}" +repage "$file" 2>/dev/null || echo "note: cropping $file failed" >&2
}

# On failure, what the screen showed: set FAILURE_SCREENSHOT to a file.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${FAILURE_SCREENSHOT:-}" ]; then
        screenshot "$FAILURE_SCREENSHOT"
        echo "screen at the failure: $FAILURE_SCREENSHOT" >&2
    fi
    exit 1
}

# Makes `loader` the Wine of this test; a machine that cannot run it (no
# 32-bit support in its kernel) cannot test the build: skipped, not passed.
use_wine_loader() { # loader
    "$1" --version >/dev/null 2>&1 || { echo "SKIP: $1 does not run on this machine"; exit 77; }
    WINE=$1
}
