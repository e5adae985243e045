# Shared by the Wayland system tests: the native click target and reading
# its log. Source after tests/system/lib.sh; needs WAYLAND_DISPLAY.

# Starts the fullscreen native target logging into $1; waits until it shows.
start_wayland_target() {
    spawn TARGET "$build/wayland_click_target" --output "$1"
    wait_for 10 grep -q '^ready ' "$1" || fail "the Wayland click target did not appear"
}


# The real desktop portal (xdg-desktop-portal) on the session bus, with the
# tests' backend as this desktop's remote-desktop and screen-cast portal:
# found through a .portal file of ours, chosen by the desktop's name.
# The backend shares a monitor of size $1, logs into $2, and refuses the
# consent step while file $3 says "refuse".
start_portal() {
    local size=$1 backend_log=$2 answer=$3 portals=$SYSTEM_TEST_TMP/portals
    local name=org.freedesktop.impl.portal.desktop.clickertest
    mkdir -p "$portals"
    cat >"$portals/clickertest.portal" <<PORTAL
[portal]
DBusName=$name
Interfaces=org.freedesktop.impl.portal.RemoteDesktop;org.freedesktop.impl.portal.ScreenCast;
UseIn=clickertest
PORTAL
    spawn BACKEND "$build/test_portal_backend" --name "$name" --log "$backend_log" --size "$size" --answer "$answer"
    wait_for 10 bus_has_name "$name" || fail "the test portal backend did not start"
    # The portal reads its backends once, at its start.
    XDG_DESKTOP_PORTAL_DIR=$portals XDG_CURRENT_DESKTOP=clickertest \
        spawn PORTAL /usr/libexec/xdg-desktop-portal 2>"$SYSTEM_TEST_TMP/portal.log"
    wait_for 20 bus_has_name org.freedesktop.portal.Desktop || fail "xdg-desktop-portal did not start"
}
