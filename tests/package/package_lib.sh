# Shared by the package tests (bash), on top of tests/system/lib.sh. They
# check what scripts/package left in dist/ (or CLICKER_DIST), with the facts
# of the package build (CLICKER_PACKAGE_BUILD, default build/package).
#   source tests/package/package_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../system/lib.sh"

PACKAGE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
DIST=${CLICKER_DIST:-$PACKAGE_ROOT/dist}
PACKAGE_BUILD=${CLICKER_PACKAGE_BUILD:-$PACKAGE_ROOT/build/package}
facts=$PACKAGE_BUILD/linux/packaging/facts.sh
[ -f "$facts" ] || fail "no $facts: run scripts/package first"
source "$facts"

# The one file in dist/ that matches a pattern, e.g. '*.deb'.
dist_file() { # pattern
    local files
    mapfile -t files < <(find "$DIST" -maxdepth 1 -name "$1" | sort)
    [ ${#files[@]} -eq 1 ] || fail "want one $1 in $DIST, found ${#files[@]}"
    echo "${files[0]}"
}

# The Debian package of this package build (build/package for the host's
# release, build/package/deb13 for Debian 13's).
deb_file() {
    dist_file "${CLICKER_PACKAGE}_${CLICKER_DEB_VERSION}_*.deb"
}

# The window's design is asked of the Linux build's design_query (set
# CLICKER_DESIGN_QUERY, or build the linux preset first) through lib.sh's design.
design_tool=${CLICKER_DESIGN_QUERY:-$PACKAGE_ROOT/build/linux/design_query}
[ -x "$design_tool" ] || fail "no $design_tool: build the linux preset first"
DESIGN_QUERY=("$design_tool")

# Runs a command as root, through sudo when not root already.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The version in a Windows program's VERSIONINFO, as the cross toolchain
# reads it: "FILEVERSION PRODUCTVERSION FileVersion ProductVersion".
pe_versions() { # exe
    local rc
    rc=$(x86_64-w64-mingw32-windres -i "$1" -O rc) || fail "windres cannot read the resources of $1"
    local file product file_text product_text
    file=$(sed -n 's/^ *FILEVERSION *//p' <<<"$rc" | tr -d ' ')
    product=$(sed -n 's/^ *PRODUCTVERSION *//p' <<<"$rc" | tr -d ' ')
    file_text=$(sed -n 's/^ *VALUE "FileVersion", "\(.*\)"$/\1/p' <<<"$rc")
    product_text=$(sed -n 's/^ *VALUE "ProductVersion", "\(.*\)"$/\1/p' <<<"$rc")
    echo "$file $product $file_text $product_text"
}
