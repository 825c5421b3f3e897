#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test:
#   1. the main build (RelWithDebInfo: plug-in, Standalone, all test suites and
#      the benchmarks), every test under one headless X display; a test that
#      skips there fails the run, since on a machine set up by
#      scripts/setup-deps.sh every test can run;
#   2. the JUCE-free core, DSP and engine tests under AddressSanitizer with
#      UndefinedBehaviorSanitizer;
#   3. the plug-in's threaded tests under AddressSanitizer with
#      UndefinedBehaviorSanitizer on the project's own code, JUCE's modules
#      uninstrumented;
#   4. the JUCE-free tests under ThreadSanitizer;
#   5. the libFuzzer targets (clang), built only.
# The project's own code compiles with warnings as errors in every build.
# Exits non-zero when any build or test fails. Benchmarks and fuzzers are
# built, not run.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"

export CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.cache/ccache}"
export DEBIAN_FRONTEND=noninteractive

bash "$root/scripts/setup-deps.sh" || exit 1

failed=()
started=$SECONDS

step() { # step NAME COMMAND...
    local name="$1"; shift
    local t0=$SECONDS
    echo "==> $name"
    if "$@"; then
        echo "==> $name: ok ($((SECONDS - t0)) s)"
    else
        echo "==> $name: FAILED ($((SECONDS - t0)) s)"
        failed+=("$name")
        return 1
    fi
}

configure() { # configure DIR ARGS...
    local dir="$1"; shift
    mkdir -p "$dir"
    cmake -S "$root" -B "$dir" -G Ninja -DVELKA_WERROR=ON "$@" > "$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log"; return 1; }
}

# Tests get a private, empty home: nothing reads or writes the real one.
test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT

# A failing test prints its own output. Each test has a time limit of its own
# (tests/CMakeLists.txt), a ceiling against a hang that a loaded two-core
# machine stays well under; --timeout is the same for any test without one.
run_ctest() { # run_ctest DIR [PREFIX...] [-- CTEST_ARGS...]; the output also goes to DIR/ctest.log
    local dir="$1"; shift
    local prefix=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do prefix+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    (cd "$dir" && HOME="$test_home" "${prefix[@]}" ctest --output-on-failure -j "$jobs" --timeout 900 "$@") 2>&1 \
        | tee "$dir/ctest.log"
}

# Fails when ctest lists tests that did not run (GoogleTest skips, disabled
# tests) in the log of run_ctest.
no_skipped_tests() { # no_skipped_tests DIR
    if grep -q "The following tests did not run" "$1/ctest.log"; then
        sed -n '/The following tests did not run/,/^$/p' "$1/ctest.log"
        echo "a main-build test did not run: make it run here (install what it needs in scripts/setup-deps.sh)"
        return 1
    fi
}

main="$root/build-ci"
asan="$root/build-ci-asan"
asan_juce="$root/build-ci-asan-juce"
tsan="$root/build-ci-tsan"
fuzz="$root/build-ci-fuzz"
# Debug information: line tables only (-g1), which every backtrace and
# sanitizer report needs and which compile a fifth faster than full -g.
main_build=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# Sanitizer builds: optimised enough to keep the DSP tests quick, with
# assertions left on.
sanitizer_build=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1"
                 -DVELKA_TESTS=ON)
sanitizer_flags=("${sanitizer_build[@]}" -DVELKA_WITH_JUCE=OFF)

if step "configure main" configure "$main" "${main_build[@]}" -DVELKA_WITH_JUCE=ON -DVELKA_TESTS=ON -DVELKA_BENCH=ON \
   && step "build main" cmake --build "$main" -j "$jobs"; then
    step "test main" run_ctest "$main" xvfb-run -a -s "-screen 0 1920x1080x24" \
        && step "no skipped test in main" no_skipped_tests "$main"
fi

# The sanitizer builds may skip tests: the real-time guard's allocation and
# lock counting is compiled out under the sanitizers, which interpose the same
# functions. The rule that nothing skips holds for the main build above.

if step "configure asan" configure "$asan" "${sanitizer_flags[@]}" -DVELKA_SANITIZE=address,undefined \
   && step "build asan" cmake --build "$asan" -j "$jobs"; then
    step "test asan" run_ctest "$asan" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
                                           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

# The plug-in's threaded tests: saves and restores from a host's thread while
# sounds load, land and are freed, and the processor's and the window's tests
# that start threads (the window's sound loads, the default pads' worker).
# AddressSanitizer and UBSan instrument the project's own code: the plug-in,
# the window, the tests and the VST3 bundle the tests load. JUCE's modules are
# built as Debian ships them (VELKA_SANITIZE_JUCE=OFF), so stock JUCE's own
# faults do not stop the run. Only the plug-in suite is built, from the files
# named here (each test file costs a minute of a core to compile), and every
# case of them runs but one half of the late-sounds table: its rows whose
# sound lands take the same threads up to the landing as the rows whose sound
# is refused, the other files land sounds on those threads too, and they
# would add a fifth to the step. Leaks are not checked: objects that own
# themselves until a timer of theirs ends them (a dialog's focus watch,
# JUCE's own) are still alive when a test process ends; the JUCE-free run
# above checks them.
juce_asan_files="StateThreadsTest.cpp;SaveOrderTest.cpp;ActionSavesTest.cpp;WaitingRestoreTest.cpp;EditsInsideABlockTest.cpp"
juce_asan_files+=";DefaultPadsTest.cpp;RestoreMomentTest.cpp;RestoreInOpenEditorTest.cpp;RestoredStateTest.cpp;SessionStateTest.cpp"
juce_asan_files+=";HostEditsInOpenEditorTest.cpp;HostCallbacksTest.cpp;HostToldOfEditsTest.cpp"
juce_asan_files+=";HostToldUnderAutomationInBundleTest.cpp;ProcessorStateTest.cpp;ProcessorBridgeTest.cpp"
juce_asan_files+=";AwaitedSoundsThreadsTest.cpp;LoadingActionsInSavesTest.cpp;HostThreadRestoresInBundleTest.cpp"
juce_asan_files+=";WindowEditsInThreadSavesTest.cpp;ReplacedSamplesTest.cpp;LateDefaultPadsTest.cpp"
juce_asan_files+=";DefaultPadDecodeStopsTest.cpp;LoadsWithoutAudioTest.cpp;UndoWhileLoadingTest.cpp"
juce_asan_files+=";StepsWhileAnUndoLoadsTest.cpp;EditorTest.cpp;DefaultPadsInHostTest.cpp;EditsWhileSoundsLoadTest.cpp"
juce_asan_files+=";LateSoundsTest.cpp"
juce_asan_skip='^plugin/LateSounds/ALateSound\..*_landed( |$)'
if step "configure asan juce" configure "$asan_juce" "${sanitizer_build[@]}" -DVELKA_WITH_JUCE=ON \
                                              -DVELKA_SANITIZE=address,undefined -DVELKA_SANITIZE_JUCE=OFF \
                                              "-DVELKA_PLUGIN_TEST_FILES=$juce_asan_files" \
   && step "build asan juce" cmake --build "$asan_juce" -j "$jobs" --target plugin_tests; then
    step "test asan juce" run_ctest "$asan_juce" env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
                                                     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                                                     xvfb-run -a -s "-screen 0 1920x1080x24" \
                                                     -- -L plugin -E "$juce_asan_skip" --no-tests=error
fi

# TSan's shadow memory needs a fixed layout; newer kernels randomise mmap
# beyond what it accepts, so its tests run without address randomisation.
if step "configure tsan" configure "$tsan" "${sanitizer_flags[@]}" -DVELKA_SANITIZE=thread \
   && step "build tsan" cmake --build "$tsan" -j "$jobs"; then
    step "test tsan" run_ctest "$tsan" env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
                                           setarch "$(uname -m)" -R
fi

if step "configure fuzz" configure "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
                                         -DCMAKE_CXX_COMPILER=clang++ -DVELKA_WITH_JUCE=OFF -DVELKA_TESTS=OFF \
                                         -DVELKA_FUZZ=ON; then
    step "build fuzz" cmake --build "$fuzz" -j "$jobs"
fi

echo "==> total $((SECONDS - started)) s"
if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "all builds and tests passed"
