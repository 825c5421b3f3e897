#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test:
#   1. the main build (RelWithDebInfo: plug-in, Standalone, all test suites and
#      the benchmarks), every test under one headless X display; a test that
#      skips there fails the run, since on a machine set up by
#      scripts/setup-deps.sh every test can run;
#   2. the JUCE-free core, DSP and engine tests under AddressSanitizer with
#      UndefinedBehaviorSanitizer;
#   3. the same under ThreadSanitizer;
#   4. the libFuzzer targets (clang), built only.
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
run_ctest() { # run_ctest DIR [PREFIX...]; the output also goes to DIR/ctest.log
    local dir="$1"; shift
    (cd "$dir" && HOME="$test_home" "$@" ctest --output-on-failure -j "$jobs" --timeout 900) 2>&1 | tee "$dir/ctest.log"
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
tsan="$root/build-ci-tsan"
fuzz="$root/build-ci-fuzz"
# Sanitizer builds: optimised enough to keep the DSP tests quick, with
# assertions left on.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g"
                 -DVELKA_WITH_JUCE=OFF -DVELKA_TESTS=ON)

if step "configure main" configure "$main" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKA_WITH_JUCE=ON -DVELKA_TESTS=ON \
                                         -DVELKA_BENCH=ON \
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
