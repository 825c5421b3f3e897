#!/usr/bin/env bash
# Runs the plug-in's state and thread tests under ThreadSanitizer: JUCE, the
# product (the processor in the test binary and the VST3 bundle the test
# hosts load) and the tests are all built with -fsanitize=thread in a build
# directory of their own, then the tests run under a headless X display.
# CI (scripts/test.sh) runs ThreadSanitizer over the JUCE-free code only:
# this build takes a JUCE compile of its own and the tests run several times
# slower, so it is run by hand when the threads of the plug-in change.
#
#   bash scripts/tsan-plugin.sh            # the state and thread tests
#   TESTS='StateThreads.*' bash scripts/tsan-plugin.sh
#
# BUILD_DIR (default build-tsan-plugin) and JOBS (default 4) as usual. Exits
# non-zero when the build fails, a test fails or ThreadSanitizer reports.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${BUILD_DIR:-$root/build-tsan-plugin}"
jobs="${JOBS:-4}"
# Every test that saves, restores or changes parameters across threads.
tests="${TESTS:-StateThreads.*:SaveOrder.*:ActionSaves.*:WaitingRestore.*:EditsInsideABlock.*:DefaultPads.*:RestoreMoment.*:RestoreInEditor.*:RestoreInHostEditor.*:RestoredState.*:SessionState.*:HostEditsInEditor.*:HostCallbacks.*:HostToldOfEdits.*:*RingEditBesideAHostValue.*:HostToldUnderAutomationInBundle.*:*NothingElseTellsTheHost.*:State.*:Bridge.*:AwaitedSoundsThreads.*:*LoadingActionsSaved.*:*EditsWhileSoundsLoad*:HostThreadRestoresInBundle.*}"

export CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.cache/ccache}"

mkdir -p "$dir"
cmake -S "$root" -B "$dir" -G Ninja -DVELKA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" \
      -DVELKA_WITH_JUCE=ON -DVELKA_TESTS=ON -DVELKA_SANITIZE=thread > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs" --target plugin_tests ZibVelka_VST3 || exit 1

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# exitcode: a report fails the run even when every test passed.
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 exitcode=66 suppressions=$root/scripts/tsan-plugin.supp ${TSAN_OPTIONS:-}"
HOME="$home" xvfb-run -a -s "-screen 0 1920x1080x24" "$dir/tests/juce/plugin_tests" --gtest_filter="$tests" 2>&1 \
    | tee "$dir/tsan.log"
status=${PIPESTATUS[0]}
reports=$(grep -c "WARNING: ThreadSanitizer" "$dir/tsan.log")
echo "==> ThreadSanitizer reports: $reports; test run exit status: $status (log: $dir/tsan.log)"
[ "$status" -eq 0 ] && [ "$reports" -eq 0 ]
