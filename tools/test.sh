#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the suites and the fuzz corpus replays under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threads suite under ThreadSanitizer, a short libFuzzer pass
# over the fuzz targets of the same sanitizer build, and the optimised client with the benchmarks' smoke runs, the
# exactness suites and the road's end-to-end runs built and run at the client's own flags. Each stage prints its
# wall time and the CPU time it used.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# One compile more than there are cores keeps them busy while another waits on the disk or a link
# (OSTWEND_BUILD_JOBS sets it).
build_jobs=${OSTWEND_BUILD_JOBS:-$((jobs + 1))}
# Many tests wait on a loopback peer, a private X server or a child program part of their time (at twice as many
# as there are cores, two cores stayed a third idle): three times as many run at once (OSTWEND_TEST_JOBS sets it).
test_jobs=${OSTWEND_TEST_JOBS:-$((jobs * 3))}
# Compiler cache hits across clones in other folders, debug information included.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# OSTWEND_UNITY_BATCH sets the sources per unity batch of every build here (CI, always cold, takes larger ones).
configure=()
[[ -z ${OSTWEND_UNITY_BATCH:-} ]] || configure+=("-DOSTWEND_UNITY_BATCH=$OSTWEND_UNITY_BATCH")
export OSTWEND_UNITY_BATCH
# OSTWEND_TEST_UNITY_BATCH sets the batch size of the suites and the fixtures, OSTWEND_TEST_COMPILE_JOBS how many of
# the suites' batches compile at once in the sanitizer builds (CI takes batches of 64, two at a time: their code
# compiles without optimisation, mostly parsing headers, which a larger batch parses once; in the optimised build
# the fixtures' 56 sources at -O1 took 72-74 CPU-s as one batch against 90-94 as two).
sanitizer_configure=()
[[ -z ${OSTWEND_TEST_UNITY_BATCH:-} ]] || sanitizer_configure+=("-DOSTWEND_TEST_UNITY_BATCH=$OSTWEND_TEST_UNITY_BATCH")
[[ -z ${OSTWEND_TEST_COMPILE_JOBS:-} ]] ||
    sanitizer_configure+=("-DOSTWEND_TEST_COMPILE_JOBS=$OSTWEND_TEST_COMPILE_JOBS")
export OSTWEND_TEST_UNITY_BATCH OSTWEND_TEST_COMPILE_JOBS
# OSTWEND_TEST_SHARD_CASES sets the cases per CTest test of the sanitizer builds' suites (CI takes 480: a shard's
# process builds the fixtures its cases share again, about 3 CPU-s a shard in the client suite, under 1 in the data
# suite).
[[ -z ${OSTWEND_TEST_SHARD_CASES:-} ]] ||
    sanitizer_configure+=("-DOSTWEND_TEST_SHARD_CASES=$OSTWEND_TEST_SHARD_CASES")
export OSTWEND_TEST_SHARD_CASES
# OSTWEND_LIBRARY_UNITY_BATCH sets the libraries' batch size in the sanitizer builds; OSTWEND_SANITIZER_LIBRARY_FLAGS
# sets extra flags for the libraries of the AddressSanitizer build but those OSTWEND_SANITIZER_LIBRARY_FLAGS_SKIP names
# (CI takes batches of 128, and -O0 but for the libraries whose suites or fuzz targets need their speed).
[[ -z ${OSTWEND_LIBRARY_UNITY_BATCH:-} ]] ||
    sanitizer_configure+=("-DOSTWEND_LIBRARY_UNITY_BATCH=$OSTWEND_LIBRARY_UNITY_BATCH")
skipped=${OSTWEND_SANITIZER_LIBRARY_FLAGS_SKIP:-}
asan_configure=("-DOSTWEND_LIBRARY_CODE_FLAGS=${OSTWEND_SANITIZER_LIBRARY_FLAGS:-}"
    "-DOSTWEND_LIBRARY_CODE_FLAGS_SKIP=${skipped// /;}")
export OSTWEND_LIBRARY_UNITY_BATCH OSTWEND_SANITIZER_LIBRARY_FLAGS OSTWEND_SANITIZER_LIBRARY_FLAGS_SKIP
# OSTWEND_PRECOMPILED_HEADERS=ON parses the most included headers once for each set of flags: in the AddressSanitizer
# build of its targets at -O0, in the optimised build of every target (CI takes it; the compiler cache stores a
# compile that reads one only with the sloppiness below).
optimised_configure=()
if [[ -n ${OSTWEND_PRECOMPILED_HEADERS:-} ]]; then
    asan_configure+=("-DOSTWEND_PRECOMPILED_HEADERS=$OSTWEND_PRECOMPILED_HEADERS")
    optimised_configure+=("-DOSTWEND_PRECOMPILED_HEADERS=$OSTWEND_PRECOMPILED_HEADERS")
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
export OSTWEND_PRECOMPILED_HEADERS
# OSTWEND_DEBUG_INFO sets the debug information of the sanitizer builds (CI drops it: a report keeps its function
# names, and a cold build saves about a seventh of its time).
[[ -z ${OSTWEND_DEBUG_INFO:-} ]] ||
    configure+=("-DCMAKE_CXX_FLAGS_DEBUG=$OSTWEND_DEBUG_INFO" "-DCMAKE_C_FLAGS_DEBUG=$OSTWEND_DEBUG_INFO")

# OSTWEND_HARNESS_CODE_FLAGS sets extra flags for the benchmark programs' own code, the test fixtures and the road's
# driver in the optimised build (CI takes -Og: its smoke runs check only that each benchmark runs; unset,
# build/optimised's benchmarks keep their figures).
harness_code_flags=${OSTWEND_HARNESS_CODE_FLAGS:-}
# OSTWEND_CLIENT_UNITY_BATCH sets the client library's batch size in the optimised build (CI takes 64: at -O3 one
# batch of 64 of its sources took 10 % less CPU than the two of 32 it replaces).
[[ -z ${OSTWEND_TEST_UNITY_BATCH:-} ]] || optimised_configure+=("-DOSTWEND_TEST_UNITY_BATCH=$OSTWEND_TEST_UNITY_BATCH")
[[ -z ${OSTWEND_CLIENT_UNITY_BATCH:-} ]] ||
    optimised_configure+=("-DOSTWEND_CLIENT_UNITY_BATCH=$OSTWEND_CLIENT_UNITY_BATCH")

started=$SECONDS
stage_start=$SECONDS
stage_name=""
# cpu_now: CPU seconds (user and system) of every finished child process so far, from this shell's own `times`
# (run in a command substitution, `times` would report a subshell, which has no children yet).
times_file=$(mktemp)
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

threads=0
! grep -rqs --include='*_threads_test.cpp' . tests || threads=1
# The later stages' builds, side by side with the first: the threads suite under ThreadSanitizer, and the client's
# own flags over the synthetic release (the `optimised` preset, in build/optimised: the road benchmark runs the
# program on the synthetic disc, which the build/client of tools/run.sh does not admit). The optimised one runs its
# checks (the road's as soon as the program is built) beside whatever stage is running then. Each part writes its
# wall seconds and, from the `times` of the subshell it runs in, its CPU seconds (<name>.wall and .times after the
# build, <name>.checked.* after its checks).
later=$(mktemp -d)
trap 'rm -f "$times_file"; rm -rf "$later"' EXIT
declare -A later_pid=()
# They run at the lowest priority (OSTWEND_LATER_NICE): at the first build's, six compiles shared the two cores of a
# cold run, each compile took 4-12 % more CPU time and the run 6 % longer.
later_nice=${OSTWEND_LATER_NICE:-19}
# The threads build is small: one job (OSTWEND_TSAN_JOBS); the optimised one as many jobs as there are cores.
tsan_build() {
    local start=$SECONDS
    if ((threads)); then
        nice -n "$later_nice" cmake --preset tsan "${configure[@]}" "${sanitizer_configure[@]}" >/dev/null || return 1
        nice -n "$later_nice" cmake --build --preset tsan -j "${OSTWEND_TSAN_JOBS:-1}" --target ostwend_threads_tests ||
            return 1
    fi
    times >"$later/tsan.times"
    echo $((SECONDS - start)) >"$later/tsan.wall"
}
optimised_build() {
    local start=$SECONDS
    nice -n "$later_nice" cmake --preset optimised "${configure[@]}" "${optimised_configure[@]}" \
        "-DOSTWEND_HARNESS_CODE_FLAGS=$harness_code_flags" >/dev/null || return 1
    # The road's cases spend most of their time waiting on their pacing, a private X server or a second program
    # (the window's and the killed runs' about 215 s each): they start as soon as the program and their driver are
    # built, beside the rest of the build, at the tests' own priority.
    nice -n "$later_nice" cmake --build --preset optimised -j "$jobs" --target ostwend ostwend_road_tests ||
        return 1
    local status=0 road_status=0 road_pid=""
    build/optimised/ostwend --version || status=$?
    if ((status == 0)); then
        ctest --test-dir build/optimised --output-on-failure -j "$test_jobs" -L road --timeout 900 \
            --no-tests=error >"$later/road.log" 2>&1 &
        road_pid=$!
    fi
    if ! nice -n "$later_nice" cmake --build --preset optimised -j "$jobs"; then
        [[ -z $road_pid ]] || wait "$road_pid" || true
        return 1
    fi
    times >"$later/optimised.times"
    echo $((SECONDS - start)) >"$later/optimised.wall"
    start=$SECONDS
    ((status)) || ctest --test-dir build/optimised --output-on-failure -j "$test_jobs" -L 'exactness|bench' \
        --timeout 900 --no-tests=error || status=$?
    if [[ -n $road_pid ]]; then
        wait "$road_pid" || road_status=$?
        cat "$later/road.log"
    fi
    ((status)) || status=$road_status
    times >"$later/optimised.checked.times"
    echo $((SECONDS - start)) >"$later/optimised.checked.wall"
    return "$status"
}
start_later() {
    ("$1_build") >"$later/$1.log" 2>&1 &
    later_pid[$1]=$!
}
# cpu_of <times file>: the children's CPU seconds it holds.
cpu_of() {
    awk 'END { t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%d", t }' "$1"
}
# wait_later <name> <what> [checked]: waits until the later build <name> has finished (with "checked", until its
# checks have too, and prints its log); stops the run if it failed.
wait_later() {
    local mark=$later/$1.wall
    [[ ${3:-} != checked ]] || mark=$later/$1.checked.wall
    while [[ ! -e $mark ]] && kill -0 "${later_pid[$1]}" 2>/dev/null; do sleep 2; done
    local status=0
    if [[ ${later_pid[$1]} != done && (${3:-} == checked || ! -e $mark) ]]; then
        wait "${later_pid[$1]}" || status=$?
        later_pid[$1]=done
    fi
    if [[ ! -e $later/$1.wall ]]; then
        cat "$later/$1.log"
        echo "the build of $2 failed" >&2
        exit 1
    fi
    if [[ ${3:-} == checked ]]; then
        cat "$later/$1.log"
        echo "== $2 built: $(cat "$later/$1.wall") s, $(cpu_of "$later/$1.times") CPU-s"
        if [[ -e $mark ]]; then
            echo "== $2 checked: $(cat "$mark") s, $(($(cpu_of "$later/$1.checked.times") - \
                $(cpu_of "$later/$1.times"))) CPU-s"
        fi
        if ((status)) || [[ ! -e $mark ]]; then
            echo "the checks of $2 failed" >&2
            exit 1
        fi
    else
        echo "== $2 built: $(cat "$mark") s, $(cpu_of "$later/$1.times") CPU-s"
    fi
}

stage "build under AddressSanitizer and UndefinedBehaviorSanitizer"
# The later builds start with it and compile beside it and the tests on the time these leave idle: between the
# compiles and links that wait on one another, and while the suites wait on their loopback peers, private X servers
# and child programs (OSTWEND_BUILD_BESIDE=0 builds them after this build, before the tests, for a runner short of
# memory).
if [[ ${OSTWEND_BUILD_BESIDE:-1} != 0 ]]; then
    start_later tsan
    start_later optimised
fi
cmake --preset test "${configure[@]}" "${sanitizer_configure[@]}" "${asan_configure[@]}" >/dev/null
cmake --build --preset test -j "$build_jobs"

stage "tests and corpus replays"
if [[ ${OSTWEND_BUILD_BESIDE:-1} == 0 ]]; then
    start_later tsan
    wait_later tsan "the threads suite"
    start_later optimised
    wait_later optimised "the optimised client, benchmarks, exactness suites and road"
fi
# The sanitizers name a report's frames through clang 19's own symbolizer, given by its full path (inside the
# suites the search of the PATH has failed, leaving bare addresses).
symbolizer=/usr/lib/llvm-19/bin/llvm-symbolizer
[[ ! -x $symbolizer ]] || export ASAN_SYMBOLIZER_PATH=$symbolizer UBSAN_SYMBOLIZER_PATH=$symbolizer
# Of the road's end-to-end runs of the program only the shared headless launch runs here, under the sanitizers;
# every road case runs in the optimised build (label road_extra: the cases with launches of their own).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/test --output-on-failure -j "$test_jobs" -LE road_extra --timeout 900 --no-tests=error

if ((threads)); then
    stage "threads suite under ThreadSanitizer"
    wait_later tsan "the threads suite"
    tsan_options=halt_on_error=1:second_deadlock_stack=1
    [[ ! -x $symbolizer ]] || tsan_options+=:external_symbolizer_path=$symbolizer
    TSAN_OPTIONS=$tsan_options \
        ctest --test-dir build/tsan --output-on-failure -j "$test_jobs" -L threads --timeout 900 --no-tests=error
fi

stage "libFuzzer pass"
if [[ -n ${FUZZ_SECONDS:-} ]]; then
    tools/fuzz.sh
else
    FUZZ_TOTAL_SECONDS=${FUZZ_TOTAL_SECONDS:-120} tools/fuzz.sh
fi

stage "optimised client, benchmark smoke runs, the exactness suites and the road at its flags"
# Its checks ran as soon as it was built, beside the stages then running; a later build's CPU seconds count in the
# stage that waited for it.
wait_later optimised "the optimised client, benchmarks, exactness suites and road" checked

stage ""
children_cpu
echo "== all stages: $((SECONDS - started)) s, $cpu_now CPU-s"
