#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the sanitizer suites, the threads suite
# under ThreadSanitizer, a short fuzzing pass, the benchmark smoke runs and the optimised client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# Compiler cache hits across clones in other folders, debug information included.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

tools/setup.sh

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 900 --no-tests=error

if grep -rqs --include='*_threads_test.cpp' . tests; then
    echo "== threads suite under ThreadSanitizer"
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan -j "$jobs" --target ostwend_threads_tests
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads --timeout 900 --no-tests=error
fi

tools/fuzz.sh

echo "== optimised client"
cmake --preset client >/dev/null
cmake --build --preset client -j "$jobs" --target ostwend
build/client/ostwend --version
