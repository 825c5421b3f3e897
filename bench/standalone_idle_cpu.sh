#!/bin/bash
# The Standalone's whole-process CPU while its window stands open and idle:
# a fresh home (so a new user's first start), a private X server with a
# window manager (twm), the notices of a first start closed by key as a user
# would close them (Escape: "OK" on the missing audio device, "Not Now" on
# the sample pack offer), the window left alone for a few seconds, then the
# process's CPU time over the measurement.
#
#   bench/standalone_idle_cpu.sh "build-ci/source/plugin/ZibVelka_artefacts/RelWithDebInfo/Standalone/ZIB Velka"
#
# Read the figures against an empty JUCE window on the same JUCE build, which
# pays JUCE's own idle share (its per-window display timer and the threads
# that serve it) and nothing else:
#
#   bench/standalone_idle_cpu.sh build-ci/bench/reference/reference_empty_window
#
# Needs Xvfb, twm and xdotool (scripts/setup-deps.sh installs them). Options
# through the environment: DISPLAY_NUMBER (default 139), SETTLE seconds
# before measuring (6), SPAN seconds measured (10).
set -u
app_binary="$1"
display_number="${DISPLAY_NUMBER:-139}"
settle="${SETTLE:-6}"
span="${SPAN:-10}"

for tool in Xvfb twm xdotool; do
    command -v "$tool" > /dev/null || { echo "standalone_idle_cpu: $tool is missing (run scripts/setup-deps.sh)" >&2; exit 1; }
done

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
HOME="$scratch/wm" twm > /dev/null 2>&1 &
manager=$!
sleep 1

HOME="$scratch/home" "$app_binary" > /dev/null 2>&1 &
app=$!

stop_all() {
    kill "$app" "$manager" 2> /dev/null
    sleep 0.5
    kill "$server" 2> /dev/null
    wait 2> /dev/null
}

# The app's windows, a second after the first one shows: the largest is its
# main window, every other one a notice.
windows() { xdotool search --onlyvisible --pid "$app" 2> /dev/null; }
area() { xdotool getwindowgeometry "$1" 2> /dev/null | awk -F'[ x]+' '/Geometry/ { print $3 * $4 }'; }
for _ in $(seq 1 100); do
    [ -n "$(windows)" ] && break
    sleep 0.1
done
sleep 1
main_window=""
for w in $(windows); do
    if [ -z "$main_window" ] || [ "$(area "$w")" -gt "$(area "$main_window")" ]; then
        main_window=$w
    fi
done
if [ -z "$main_window" ]; then
    echo "standalone_idle_cpu: no window appeared" >&2
    stop_all
    exit 1
fi

# Notices come one after another (the pack offer follows the audio notice):
# close them until none has shown for two seconds.
closed=()
quiet=0
while [ "$quiet" -lt 20 ]; do
    notice=""
    for w in $(windows); do
        [ "$w" != "$main_window" ] && [ -z "$notice" ] && notice=$w
    done
    if [ -n "$notice" ]; then
        closed+=("$(xdotool getwindowname "$notice")")
        xdotool windowfocus "$notice" 2> /dev/null
        sleep 0.2
        xdotool key Escape 2> /dev/null
        quiet=0
        [ "${#closed[@]}" -gt 10 ] && { echo "standalone_idle_cpu: a notice does not close" >&2; stop_all; exit 1; }
    else
        quiet=$((quiet + 1))
    fi
    sleep 0.1
done
[ "${#closed[@]}" -gt 0 ] && printf 'closed by key: %s\n' "${closed[@]}"
sleep "$settle"

# Two readings, summed with the shell's 64-bit arithmetic: user+system time
# in clock ticks as top shows it (from /proc/<pid>/stat after the name,
# which may hold spaces), and the scheduler's own run time of every thread
# in nanoseconds, which also counts the short wake-ups the ticks miss; with
# the threads' context switches.
cpu_ticks() {
    local stat rest
    stat=$(< "/proc/$app/stat")
    read -r -a rest <<< "${stat##*) }"
    echo $((rest[11] + rest[12])) # utime and stime, fields 14 and 15
}
run_time() {
    local total=0 ns _ f
    for f in /proc/"$app"/task/*/schedstat; do
        read -r ns _ < "$f" && total=$((total + ns))
    done
    echo "$total"
}
switches() {
    local total=0 key value _ f
    for f in /proc/"$app"/task/*/status; do
        while read -r key value _; do
            case "$key" in *ctxt_switches:) total=$((total + value)) ;; esac
        done < "$f"
    done
    echo "$total"
}
cpu_before=$(cpu_ticks)
run_before=$(run_time)
switches_before=$(switches)
wall_before=$(date +%s%N)
sleep "$span"
cpu_after=$(cpu_ticks)
run_after=$(run_time)
switches_after=$(switches)
wall_after=$(date +%s%N)

awk -v ticks=$((cpu_after - cpu_before)) -v run_ns=$((run_after - run_before)) -v switches=$((switches_after - switches_before)) \
    -v wall_ns=$((wall_after - wall_before)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN { w = wall_ns / 1e9; printf "%.2f %% of a core over %.1f s (scheduler run time %.2f %%, %.0f context switches a second)\n",
             100 * ticks / hz / w, w, 100 * run_ns / 1e9 / w, switches / w }'

stop_all
