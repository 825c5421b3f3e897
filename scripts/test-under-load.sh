#!/usr/bin/env bash
# Runs the window, plugin and ui suites of an existing build while busy loops
# hold every core, the given number of rounds, and prints what passed in each
# round and in all. Exits non-zero when any test failed (or ctest could not
# run) in any round.
#
#   scripts/test-under-load.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR defaults to build-ci (what scripts/test.sh builds), ROUNDS to 3.
# The busy loops and the tests use the cores the script may use: run it under
# taskset to pin both, e.g. `taskset -c 0,1 scripts/test-under-load.sh build 3`
# for a two-core machine. JOBS sets ctest's -j (default: those cores), LABELS
# the suites (default: window|plugin|ui). Each round's output goes to
# BUILD_DIR/test-under-load-<round>.log.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build-ci}" 2>/dev/null && pwd)" || { echo "no build folder: ${1:-$root/build-ci}"; exit 2; }
rounds="${2:-3}"
labels="${LABELS:-window|plugin|ui}"
cores="$(nproc)"
jobs="${JOBS:-$cores}"

[ -f "$build/CTestTestfile.cmake" ] || { echo "$build holds no CTest build"; exit 2; }
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "ROUNDS must be a positive number, not $rounds"; exit 2; }

busy=()
test_home="$(mktemp -d)"
stop_busy() {
    local pid
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${busy[@]}"; do
        wait "$pid" 2>/dev/null
    done
    busy=()
    rm -rf "$test_home"
}
trap stop_busy EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# One busy loop per core this script may use; they inherit its affinity.
for ((i = 0; i < cores; i++)); do
    ( while :; do :; done ) &
    busy+=("$!")
done
echo "==> $cores busy loops on the cores of this script ($(taskset -pc $$ 2>/dev/null | sed 's/.*: //')), ctest -j $jobs, suites: $labels"

total=0
passed_all=0
failed_rounds=0
for ((round = 1; round <= rounds; round++)); do
    log="$build/test-under-load-$round.log"
    started=$SECONDS
    (cd "$build" && HOME="$test_home" xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --output-on-failure -j "$jobs" -L "$labels") > "$log" 2>&1
    status=$?
    summary="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)"
    count="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$summary")"
    failed="$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<< "$summary")"
    if [ -z "$summary" ]; then
        echo "==> round $round: ctest did not finish (exit $status, $((SECONDS - started)) s); see $log"
        failed_rounds=$((failed_rounds + 1))
        continue
    fi
    total=$((total + count))
    passed_all=$((passed_all + count - failed))
    echo "==> round $round: $((count - failed)) of $count passed ($((SECONDS - started)) s)"
    if [ "$failed" -ne 0 ] || [ "$status" -ne 0 ]; then
        failed_rounds=$((failed_rounds + 1))
        sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || true
        echo "    (their output: $log)"
    fi
done

echo "==> total: $passed_all of $total passed in $rounds rounds"
[ "$failed_rounds" -eq 0 ]
