#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the suites, the fuzz corpus replays and the
# benchmark smoke runs under AddressSanitizer and UndefinedBehaviorSanitizer, the threads suite under
# ThreadSanitizer, a short libFuzzer pass over the fuzz targets of the same sanitizer build, and the optimised
# client with the exactness suites built and run at the client's own flags. Each stage prints its wall time and
# the CPU time it used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# Many tests wait on a loopback peer, a private X server or a child program part of their time: twice as many
# run at once as there are cores (OSTWEND_TEST_JOBS sets it).
test_jobs=${OSTWEND_TEST_JOBS:-$((jobs * 2))}
# Compiler cache hits across clones in other folders, debug information included.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# OSTWEND_UNITY_BATCH sets the sources per unity batch of every build here (CI, always cold, takes larger ones).
configure=()
[[ -z ${OSTWEND_UNITY_BATCH:-} ]] || configure+=("-DOSTWEND_UNITY_BATCH=$OSTWEND_UNITY_BATCH")
export OSTWEND_UNITY_BATCH
# OSTWEND_DEBUG_INFO sets the debug information of the sanitizer builds (CI drops it: a report keeps its function
# names, and a cold build saves about a seventh of its time).
[[ -z ${OSTWEND_DEBUG_INFO:-} ]] ||
    configure+=("-DCMAKE_CXX_FLAGS_DEBUG=$OSTWEND_DEBUG_INFO" "-DCMAKE_C_FLAGS_DEBUG=$OSTWEND_DEBUG_INFO")

started=$SECONDS
stage_start=$SECONDS
stage_name=""
# cpu_now: CPU seconds (user and system) of every finished child process so far, from this shell's own `times`
# (run in a command substitution, `times` would report a subshell, which has no children yet).
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_now=0
children_cpu() {
    times >"$times_file"
    cpu_now=$(awk 'END { t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%d", t }' \
        "$times_file")
}
children_cpu
stage_cpu=$cpu_now
stage() {
    children_cpu
    if [[ -n $stage_name ]]; then
        echo "== $stage_name: $((SECONDS - stage_start)) s, $((cpu_now - stage_cpu)) CPU-s"
    fi
    stage_name=$1
    stage_start=$SECONDS
    stage_cpu=$cpu_now
    [[ -z $stage_name ]] || echo "== $stage_name"
}

stage "set-up"
tools/setup.sh

stage "build under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset test "${configure[@]}" >/dev/null
cmake --build --preset test -j "$jobs"

stage "tests, corpus replays and benchmark smoke runs"
# The sanitizers name a report's frames through clang 19's own symbolizer, given by its full path (inside the
# suites the search of the PATH has failed, leaving bare addresses).
symbolizer=/usr/lib/llvm-19/bin/llvm-symbolizer
[[ ! -x $symbolizer ]] || export ASAN_SYMBOLIZER_PATH=$symbolizer UBSAN_SYMBOLIZER_PATH=$symbolizer
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/test --output-on-failure -j "$test_jobs" --timeout 900 --no-tests=error

if grep -rqs --include='*_threads_test.cpp' . tests; then
    stage "threads suite under ThreadSanitizer"
    cmake --preset tsan "${configure[@]}" >/dev/null
    cmake --build --preset tsan -j "$jobs" --target ostwend_threads_tests
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build/tsan --output-on-failure -j "$test_jobs" -L threads --timeout 900 --no-tests=error
fi

stage "libFuzzer pass"
if [[ -n ${FUZZ_SECONDS:-} ]]; then
    tools/fuzz.sh
else
    FUZZ_TOTAL_SECONDS=${FUZZ_TOTAL_SECONDS:-120} tools/fuzz.sh
fi

stage "optimised client, and the exactness suites at its flags"
cmake --preset client "${configure[@]}" >/dev/null
cmake --build --preset client -j "$jobs" --target ostwend ostwend_exactness_tests
build/client/ostwend --version
ctest --test-dir build/client --output-on-failure -j "$jobs" -L exactness --timeout 900 --no-tests=error

stage ""
children_cpu
echo "== all stages: $((SECONDS - started)) s, $cpu_now CPU-s"
