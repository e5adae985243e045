#!/usr/bin/env bash
# The same commit packs to the same bytes: scripts/package run again, in a
# build folder elsewhere (outside the tree), gives files identical to those
# in dist/ (built by the first run, from this same commit).
#   reproducible_test.sh
source "$(dirname "$0")/package_lib.sh"

again=$SYSTEM_TEST_TMP/again
"$PACKAGE_ROOT/scripts/package" --build-dir "$again/build" --dist "$again/dist" >"$again.log" 2>&1 ||
    { tail -30 "$again.log"; fail "the second scripts/package failed"; }

first=$(cd "$DIST" && sha256sum -- * | sort -k2)
second=$(cd "$again/dist" && sha256sum -- * | sort -k2)
echo "$first"
[ -n "$first" ] || fail "dist/ is empty"
[ "$first" = "$second" ] || fail "the second build differs:
$(diff <(echo "$first") <(echo "$second"))"
echo "PASS: $(wc -l <<<"$first") files byte for byte the same from a build in another folder"
