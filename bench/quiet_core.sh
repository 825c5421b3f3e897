#!/bin/bash
# Prints the core on which a short benchmark run is fastest right now. On a
# shared (virtual) machine some cores run markedly slower at times, as another
# guest takes the host core under them; timed figures belong on a quiet one:
#
#   core=$(bench/quiet_core.sh build-bench/bench/bench_ui_cards_effects_stutter BM_StutterCardPaint/2)
#   taskset -c "$core" build-bench/bench/bench_ui_editor_cost --benchmark_filter=BM_EveryCardPaint
#
# The probe runs under a private X display when none is set (the interface
# benchmarks need one). PROBE_SECONDS (default 0.3) is each core's run.
set -u
probe_binary="$1"
probe_filter="$2"
seconds="${PROBE_SECONDS:-0.3}"

run_on() { # run_on CORE: the probe's real time per iteration
    taskset -c "$1" "$probe_binary" --benchmark_filter="$probe_filter" --benchmark_min_time="$seconds" \
        --benchmark_format=csv 2> /dev/null | awk -F, 'NR > 1 && $1 !~ /^name/ { print $3; exit }'
}

if [ -z "${DISPLAY:-}" ] && [ -z "${QUIET_CORE_INNER:-}" ]; then
    QUIET_CORE_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

best_core=0
best_time=""
for core in $(seq 0 $(($(nproc) - 1))); do
    t=$(run_on "$core")
    [ -n "$t" ] || continue
    if [ -z "$best_time" ] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
        best_core=$core
        best_time=$t
    fi
done
echo "$best_core"
