#!/bin/bash
# The Standalone's whole-process CPU while its window stands open and idle:
# a fresh home (so a new user's first start), a private X server with a
# window manager (twm, when installed), the window left alone for a few
# seconds, then user+system time from /proc/<pid>/stat over the measurement.
#
#   bench/standalone_idle_cpu.sh "build-ci/source/plugin/ZibVelka_artefacts/RelWithDebInfo/Standalone/ZIB Velka"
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

ticks_per_second=$(getconf CLK_TCK)
cpu_before=$(awk '{ print $14 + $15 }' "/proc/$app/stat")
wall_before=$(date +%s.%N)
sleep "$span"
cpu_after=$(awk '{ print $14 + $15 }' "/proc/$app/stat")
wall_after=$(date +%s.%N)

awk -v c0="$cpu_before" -v c1="$cpu_after" -v w0="$wall_before" -v w1="$wall_after" -v hz="$ticks_per_second" \
    'BEGIN { printf "%.2f %% of a core over %.1f s\n", 100 * (c1 - c0) / hz / (w1 - w0), w1 - w0 }'

kill "$app"
sleep 0.5
[ -n "$manager" ] && kill "$manager"
kill "$server"
wait 2> /dev/null
