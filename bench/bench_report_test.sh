#!/usr/bin/env bash
# bench_report cost: each clicker's CPU per 1000 of its own clicks, and each
# other process's per 1000 clicks of the clicker whose span it was read in
# (a mix-up of spans gives figures that look right and are not).
#   bench_report_test.sh BENCH_REPORT
set -euo pipefail
report=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

# NAME | OTHERS | ROUND | the round's row as printed
while IFS='|' read -r name others round want; do
    printf '%s\n' "$round" >"$dir/rounds"
    # shellcheck disable=SC2086 # OTHERS is a list of names
    got=$("$report" cost mine theirs $others "$dir/rounds" | sed -n 3p)
    if [ "$got" != "$want" ]; then
        echo "FAIL $name: got  '$got'"
        echo "     want '$want'"
        failed=1
    fi
done <<'CASES'
no other process|| 300 2000 200 2000|| 1 | 300 | 2000 | 150.0 | 200 | 2000 | 100.0 | 1.500 |
two others, each in both spans|server portal| 100 1000 300 2000 50 80 30 20|| 1 | 100 | 1000 | 100.0 | 300 | 2000 | 150.0 | 0.667 | 50.0 | 40.0 | 30.0 | 10.0 |
a clicker that clicked nothing|server| 50 0 200 2000 70 90|| 1 | 50 | 0 | – | 200 | 2000 | 100.0 | – | – | 45.0 |
CASES

# Rounds that do not fit the processes named: a clear error, no table.
while IFS='|' read -r name others round; do
    printf '%s\n' "$round" >"$dir/rounds"
    # shellcheck disable=SC2086
    if "$report" cost mine theirs $others "$dir/rounds" >"$dir/out" 2>"$dir/err"; then
        echo "FAIL $name: accepted"
        failed=1
    elif ! grep -q 'a round wants' "$dir/err"; then
        echo "FAIL $name: said '$(cat "$dir/err")'"
        failed=1
    fi
done <<'CASES'
an other process's figures missing|server| 100 1000 300 2000
figures for an other process not named|| 100 1000 300 2000 50 80
CASES

[ "$failed" = 0 ] && echo "PASS: bench_report cost"
exit "$failed"
