#!/bin/bash
# The Standalone's whole-process CPU while its window stands open and idle:
# a fresh home (so a new user's first start), a private X server with a
# window manager (twm, when installed), the window left alone for a few
# seconds, then user+system time from /proc/<pid>/stat over the measurement.
#
#   bench/standalone_idle_cpu.sh "build-ci/source/plugin/ZibVelka_artefacts/RelWithDebInfo/Standalone/ZIB Velka"
#
# Read the figures against an empty JUCE window on the same JUCE build, which
# pays JUCE's own idle share (its per-window display timer and the threads
# that serve it) and nothing else:
#
#   bench/standalone_idle_cpu.sh build-ci/bench/reference/reference_empty_window
#
# Options through the environment: DISPLAY_NUMBER (default 139), SETTLE
# seconds before measuring (6), SPAN seconds measured (10).
set -u
app_binary="$1"
display_number="${DISPLAY_NUMBER:-139}"
settle="${SETTLE:-6}"
span="${SPAN:-10}"

scratch=$(mktemp -d /tmp/velka-idle.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/wm"
# twm's default fonts are not always installed; "fixed" always is.
printf 'TitleFont "fixed"\nResizeFont "fixed"\nMenuFont "fixed"\nIconFont "fixed"\nIconManagerFont "fixed"\nRandomPlacement\n' \
    > "$scratch/wm/.twmrc"

Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
server=$!
export DISPLAY=":$display_number"
sleep 1
manager=""
if command -v twm > /dev/null; then
    HOME="$scratch/wm" twm > /dev/null 2>&1 &
    manager=$!
    sleep 1
fi

HOME="$scratch/home" "$app_binary" > /dev/null 2>&1 &
app=$!
sleep "$settle"

# Two readings: user+system time as top shows it (sampled on the kernel's
# clock ticks), and the scheduler's own run time of every thread in
# nanoseconds, which also counts the short wake-ups the ticks miss; with the
# threads' context switches.
ticks_per_second=$(getconf CLK_TCK)
run_time() { cat /proc/"$app"/task/*/schedstat | awk '{ ns += $1 } END { printf "%d", ns }'; }
switches() { cat /proc/"$app"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }
cpu_before=$(awk '{ print $14 + $15 }' "/proc/$app/stat")
run_before=$(run_time)
switches_before=$(switches)
wall_before=$(date +%s.%N)
sleep "$span"
cpu_after=$(awk '{ print $14 + $15 }' "/proc/$app/stat")
run_after=$(run_time)
switches_after=$(switches)
wall_after=$(date +%s.%N)

awk -v c0="$cpu_before" -v c1="$cpu_after" -v r0="$run_before" -v r1="$run_after" -v s0="$switches_before" \
    -v s1="$switches_after" -v w0="$wall_before" -v w1="$wall_after" -v hz="$ticks_per_second" \
    'BEGIN { w = w1 - w0; printf "%.2f %% of a core over %.1f s (scheduler run time %.2f %%, %.0f context switches a second)\n",
             100 * (c1 - c0) / hz / w, w, 100 * (r1 - r0) / 1e9 / w, (s1 - s0) / w }'

kill "$app"
sleep 0.5
[ -n "$manager" ] && kill "$manager"
kill "$server"
wait 2> /dev/null
