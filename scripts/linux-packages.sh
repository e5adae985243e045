# The Debian packages that build, test and package the Linux program, one
# list for both releases it is built on: scripts/setup installs them on the
# host (Debian 12), scripts/desktop-root in the Debian 13 root (with libei's
# headers, which Debian 12 lacks). Sourced, not run.
# shellcheck disable=SC2034
linux_packages=(
    # build
    cmake ninja-build g++ pkg-config
    # tests
    googletest libgtest-dev libgmock-dev
    # X11 and Wayland input, the Qt 6 window (X11 or native Wayland)
    libx11-dev libxtst-dev libxrandr-dev libxi-dev libxcb-xkb-dev qt6-base-dev qt6-qpa-plugins qt6-wayland fonts-wqy-zenhei
    # GNOME's remote-desktop service and the desktop portal, on a bus
    # connection of their own (sd-bus)
    libsystemd-dev
    libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols
    # system tests: virtual display, window manager, driving and looking; the
    # text of the program's message box, copied out of it with Ctrl+C (xclip)
    xvfb xauth openbox xdotool x11-utils xclip imagemagick procps
    # and a tiling window manager, which floats a window only when told to
    # over its IPC socket (as sway does)
    i3-wm
    # JSON: what a window manager's tree (sway, i3) says of a window, and
    # CTest's list of tests (scripts/test --repeat)
    jq
    # the .deb (scripts/package) and its checks
    dpkg-dev lintian appstream desktop-file-utils
)
