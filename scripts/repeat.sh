# shellcheck shell=bash
# Sourced by scripts/test for `scripts/test --repeat N -R REGEX -L LABEL`:
# the tests of one build whose names match REGEX (and labels LABEL), each
# run N times, one at a time as
# the suite runs them, while the rest of that build's suite runs beside them
# over and over, as the later builds and the other tests load the machine in
# a whole run. A flaky test shows here in minutes instead of in one CI run in
# ten. Needs scripts/test's in_place and suite_labels, and jq.
#
# A test of the suite's own SERIAL kind (CTest's RUN_SERIAL: click counts
# that need the timers to keep time) runs with nothing beside it, as in the
# suite: the runner beside finishes its test and waits. The runner beside
# is told to stop when the repeats are done and ends after its current test,
# so that every test cleans up what it started.

# The build's tests as "NAME SERIAL FIXTURE NEEDS LABELS" lines, tab
# between: SERIAL 1 for RUN_SERIAL; FIXTURE 1 for a fixture's setup or
# cleanup (CTest adds those to the tests that need them); NEEDS the fixtures
# the test needs, and those their setups need in turn, each with a comma
# after it; LABELS its labels, a blank after each.
repeat_test_table() { # preset
    in_place "$1" ctest --test-dir "build/$1" --show-only=json-v1 |
        jq -r 'def values($p; $what): [$p[] | select(.name == $what) | .value[]];
            [.tests[] | (.properties // []) as $p | {set: values($p; "FIXTURES_SETUP"), req: values($p; "FIXTURES_REQUIRED")}
             | select(.set != [])] as $setups
            | def closed($list): ($list + [$list[] as $f | $setups[] | select(.set | index($f)) | .req[]] | unique) as $more
                | if ($more | length) == ($list | length) then $more else closed($more) end;
            .tests[] | (.properties // []) as $p |
            [.name,
             (if any($p[]; .name == "RUN_SERIAL" and .value == true) then 1 else 0 end),
             (if any($p[]; .name == "FIXTURES_SETUP" or .name == "FIXTURES_CLEANUP") then 1 else 0 end),
             ([closed(values($p; "FIXTURES_REQUIRED"))[] | . + ","] | add // "-"),
             ([$p[] | select(.name == "LABELS") | .value[] | . + " "] | add // "-")]
            | @tsv'
}

# One test on its own CTest run: its fixture's setup and cleanup come with
# it. Prints passed, failed or skipped.
repeat_one() { # preset name log
    in_place "$1" ctest --test-dir "build/$1" -R "^$2\$" --output-on-failure --timeout 600 >"$3" 2>&1
    local status=$?
    if [ $status -ne 0 ]; then
        echo failed
    elif grep -qE "^ *[0-9]+/[0-9]+ Test +#[0-9]+: $2 .*Skipped" "$3"; then
        echo skipped
    else
        echo passed
    fi
}

# The runner beside: the rest of the suite, test after test, from the top
# again at its end, until $dir/stop appears. It holds $dir/busy while a test
# runs, and runs none while $dir/pause is there.
repeat_beside() { # preset dir names...
    local preset=$1 dir=$2
    shift 2
    local name result runs=0 bad=0
    while [ ! -e "$dir/stop" ]; do
        for name in "$@"; do
            [ ! -e "$dir/stop" ] || break
            : >"$dir/busy"
            if [ -e "$dir/pause" ]; then
                rm -f "$dir/busy"
                while [ -e "$dir/pause" ] && [ ! -e "$dir/stop" ]; do sleep 0.2; done
                continue
            fi
            result=$(repeat_one "$preset" "$name" "$dir/beside.log")
            rm -f "$dir/busy"
            runs=$((runs + 1))
            if [ "$result" = failed ]; then
                bad=$((bad + 1))
                cp "$dir/beside.log" "$dir/beside-$name-$runs.log"
                echo "beside: $name failed (its log: $dir/beside-$name-$runs.log)"
            fi
        done
    done
    echo "beside: $runs runs of the rest of the suite, $bad failed"
}

# Whether one of the labels (a blank after each) matches REGEX.
repeat_label_matches() { # labels regex
    local label
    for label in $1; do [[ $label =~ $2 ]] && return 0; done
    return 1
}

# Runs the chosen tests of PRESET COUNT times: those whose name matches
# NAME_REGEX and one of whose labels matches LABEL_REGEX (either may be
# empty: any). Counts each run in the closing line (repeat_passed,
# repeat_failed, repeat_skipped) and prints, per test, how often it failed.
repeat_tests() { # preset name_regex label_regex count
    local preset=$1 regex=$2 label_regex=$3 count=$4
    local dir=$log_dir/repeat-$preset
    rm -rf "$dir"
    mkdir -p "$dir"
    local table chosen=() rest=() serial=() name is_serial is_fixture needs
    table=$(repeat_test_table "$preset") || { echo "no test list for $preset"; repeat_failed=$((repeat_failed + 1)); return; }
    # A fixture keeps its state in one folder of the build: two CTest runs
    # must not set it up at once, so a test that shares a fixture with a
    # chosen one does not run beside them.
    declare -A taken=()
    local others=()
    local labels
    while IFS=$'\t' read -r name is_serial is_fixture needs labels; do
        [ "$is_fixture" = 0 ] || continue
        # Only what the build's suite runs (scripts/test's suite_labels).
        [ -z "${suite_labels[$preset]:-}" ] || repeat_label_matches "$labels" "^(${suite_labels[$preset]})\$" || continue
        if [[ $name =~ $regex ]] && { [ -z "$label_regex" ] || repeat_label_matches "$labels" "$label_regex"; }; then
            chosen+=("$name")
            [ "$is_serial" = 0 ] || serial+=("$name")
            local fixture
            for fixture in ${needs//,/ }; do [ "$fixture" = - ] || taken[$fixture]=1; done
        else
            others+=("$name"$'\t'"$needs")
        fi
    done <<<"$table"
    local other
    for other in "${others[@]}"; do
        needs=${other#*$'\t'}
        local shared=0 fixture
        for fixture in ${needs//,/ }; do [ -z "${taken[$fixture]:-}" ] || shared=1; done
        [ $shared = 1 ] || rest+=("${other%%$'\t'*}")
    done
    if [ ${#chosen[@]} -eq 0 ]; then
        echo "no test of $preset matches${regex:+ -R $regex}${label_regex:+ -L $label_regex}"
        return
    fi
    echo "${#chosen[@]} tests of $preset, $count runs each, ${#rest[@]} others beside them"

    local beside_pid=
    if [ ${#rest[@]} -gt 0 ]; then
        # In a fresh order: the system tests, which load the machine, come
        # early, not only after the unit tests.
        mapfile -t rest < <(printf '%s\n' "${rest[@]}" | shuf)
        repeat_beside "$preset" "$dir" "${rest[@]}" &
        beside_pid=$!
    fi
    declare -A fails=() skips=()
    local run result started
    for ((run = 1; run <= count; run++)); do
        for name in "${chosen[@]}"; do
            if [[ " ${serial[*]} " == *" $name "* ]]; then
                : >"$dir/pause"
                while [ -e "$dir/busy" ]; do sleep 0.2; done
            fi
            started=$SECONDS
            result=$(repeat_one "$preset" "$name" "$dir/$name.log")
            rm -f "$dir/pause"
            echo "run $run/$count: $name $result in $((SECONDS - started)) s"
            case $result in
            passed) repeat_passed=$((repeat_passed + 1)) ;;
            skipped)
                repeat_skipped=$((repeat_skipped + 1))
                skips[$name]=$((${skips[$name]:-0} + 1))
                ;;
            failed)
                repeat_failed=$((repeat_failed + 1))
                fails[$name]="${fails[$name]:-} $run"
                mv "$dir/$name.log" "$dir/$name-run$run.log"
                ;;
            esac
        done
    done
    if [ -n "$beside_pid" ]; then
        : >"$dir/stop"
        echo "waiting for the test beside to end"
        wait "$beside_pid"
    fi

    echo
    echo "$preset, $count runs each:"
    for name in "${chosen[@]}"; do
        if [ -n "${fails[$name]:-}" ]; then
            local runs
            read -ra runs <<<"${fails[$name]}"
            printf '  %s: FAILED %d of %d (runs%s; logs %s/%s-runN.log)\n' "$name" ${#runs[@]} "$count" \
                "${fails[$name]}" "$dir" "$name"
            repeat_failures+=("$preset $name: ${#runs[@]} of $count")
        elif [ -n "${skips[$name]:-}" ]; then
            printf '  %s: skipped %d of %d\n' "$name" "${skips[$name]}" "$count"
        else
            printf '  %s: passed %d of %d\n' "$name" "$count" "$count"
        fi
    done
}
