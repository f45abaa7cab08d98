#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer (in the `test` preset's build, whose sanitizer build serves the
# suites too) and fuzzes each over its seed corpus, as many at once as there are cores (FUZZ_JOBS). FUZZ_SECONDS sets the time per target (default 60).
# FUZZ_TOTAL_SECONDS instead shares one wall-time budget among the targets, CI's short pass, which stays the same
# length as targets are added: after the build, the corpora are written, then a quarter of what is left runs every
# target briefly (its seeds and a few mutations, at least a second, each run counted with the 1.2 s libFuzzer takes
# beyond its time), the rest goes to the focus, in equal shares:
#   - the targets the change touched: their own files, or a folder of a header they include, differ between
#     FUZZ_BASE (default the commit before HEAD) and the working tree;
#   - every eighth target, from an offset of the commit count modulo 8 (FUZZ_ROTATION overrides the count), so
#     that eight consecutive commits give every target a long run.
# fuzz/<target>.options holds more libFuzzer flags for that target, one a line (every target has -max_len and
# -timeout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
shopt -s nullglob
sources=(fuzz/*.cpp)
((${#sources[@]})) || exit 0
jobs=${FUZZ_JOBS:-$(nproc)}
names=()
for source in "${sources[@]}"; do names+=("$(basename "$source" .cpp)"); done
count=${#names[@]}

# Only the targets' programs (one a library, fuzz_<target> a link to it) and their seed writer: libraries no target
# links stay unbuilt.
declare -A libraries=()
for name in "${names[@]}"; do libraries[${name%%_*}]=1; done
build_targets=(ostwend_fuzz_seeds)
for lib in "${!libraries[@]}"; do build_targets+=("fuzz_targets_$lib"); done
# The test build's own settings, as tools/test.sh configured it: another debug information setting would
# compile every library the targets link again.
configure=()
[[ -z ${OSTWEND_UNITY_BATCH:-} ]] || configure+=("-DOSTWEND_UNITY_BATCH=$OSTWEND_UNITY_BATCH")
[[ -z ${OSTWEND_DEBUG_INFO:-} ]] ||
    configure+=("-DCMAKE_CXX_FLAGS_DEBUG=$OSTWEND_DEBUG_INFO" "-DCMAKE_C_FLAGS_DEBUG=$OSTWEND_DEBUG_INFO")
[[ -z ${OSTWEND_TEST_UNITY_BATCH:-} ]] || configure+=("-DOSTWEND_TEST_UNITY_BATCH=$OSTWEND_TEST_UNITY_BATCH")
[[ -z ${OSTWEND_TEST_COMPILE_JOBS:-} ]] || configure+=("-DOSTWEND_TEST_COMPILE_JOBS=$OSTWEND_TEST_COMPILE_JOBS")
cmake --preset test "${configure[@]}" >/dev/null
cmake --build --preset test -j "$(nproc)" --target "${build_targets[@]}"
bin=build/test/fuzz
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Every target's corpus, written before the plan, which shares the time left: its saved seeds and the large members
# the fixture builders make, which are not kept in the repository (FUZZ_LARGE_SEEDS=0 leaves them out; a few take
# seconds to build, which the runs' shares had not counted: a two-minute pass took 142 s).
prepared_from=$SECONDS
prepare_one() {
    local name=$1 corpus=$logs/corpus/$1 status=0
    mkdir -p "$corpus"
    [[ -d fuzz/corpus/$name ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
    if [[ ${FUZZ_LARGE_SEEDS:-1} != 0 ]]; then
        "$bin"/seeds/ostwend_fuzz_seeds "$name" "$corpus" >"$logs/$name.log" 2>&1 || status=$?
    fi
    echo "$status" >"$logs/$name.status"
}
# run_all <function>: <function> for every target of the list "order", as many at once as there are jobs.
run_all() {
    local running=0 name
    for name in "${order[@]}"; do
        "$1" "$name" &
        if ((++running >= jobs)); then
            wait -n || true
            running=$((running - 1))
        fi
    done
    wait
}
order=("${names[@]}")
run_all prepare_one

fuzz_one() {
    local name=$1 corpus=$logs/corpus/$1 flags=() status
    status=$(cat "$logs/$name.status")
    [[ -f fuzz/$name.options ]] && mapfile -t flags < <(grep -vE '^\s*(#|$)' "fuzz/$name.options")
    ((status != 0)) || "$bin"/fuzz_"$name" -max_total_time="${seconds_of[$name]}" -print_final_stats=0 \
        "${flags[@]}" -artifact_prefix=build/test/fuzz/"$name"- "$corpus" >>"$logs/$name.log" 2>&1 || status=$?
    rm -rf "$corpus"
    echo "$status" >"$logs/$name.status"
}

declare -A seconds_of=()
if [[ -n ${FUZZ_TOTAL_SECONDS:-} ]]; then
    # The plan counts in tenths of a second, of what the corpora left of the pass's time.
    left=$((FUZZ_TOTAL_SECONDS - (SECONDS - prepared_from)))
    ((left >= 0)) || left=0
    budget=$((left * jobs * 10))
    # A run given -max_total_time=t lasts about t + 1.2 s: libFuzzer stops once more whole seconds than t have
    # passed, after the program has started and loaded the target's seeds (1 s runs of five targets took 2.12-2.21 s
    # alone on a core; counted as t + 1 s, the 57 runs of a two-minute pass on two cores overran it by about 6 s).
    overhead=12
    base=$(((budget / 4 / count - overhead) / 10))
    ((base >= 1)) || base=1
    # What the change touched.
    changed=()
    if git rev-parse --git-dir >/dev/null 2>&1; then
        base_ref=${FUZZ_BASE:-HEAD~1}
        if git rev-parse -q --verify "$base_ref^{commit}" >/dev/null; then
            mapfile -t changed < <(git diff --name-only "$base_ref" -- . 2>/dev/null)
        fi
        rotation=${FUZZ_ROTATION:-$(git rev-list --count HEAD 2>/dev/null || echo 0)}
    else
        rotation=${FUZZ_ROTATION:-0}
    fi
    declare -A focus=()
    touched=()
    for name in "${names[@]}"; do
        folders=("fuzz/$name." "fuzz/corpus/$name/")
        while read -r header; do
            if [[ $header == */* ]]; then folders+=("src/$(dirname "$header")/"); else folders+=("fuzz/$header"); fi
        done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "fuzz/$name.cpp")
        for file in "${changed[@]}"; do
            for folder in "${folders[@]}"; do
                if [[ $file == "$folder"* && -z ${focus[$name]:-} ]]; then
                    focus[$name]=1
                    touched+=("$name")
                fi
            done
        done
    done
    rotated=()
    for ((i = rotation % 8; i < count; i += 8)); do
        rotated+=("${names[$i]}")
        focus[${names[$i]}]=1
    done
    long=$(((budget - (base * 10 + overhead) * count) / ${#focus[@]} / 10 + base))
    ((long >= base)) || long=$base
    for name in "${names[@]}"; do seconds_of[$name]=$base; done
    for name in "${!focus[@]}"; do seconds_of[$name]=$long; done
    echo "== fuzzing $count targets, $jobs at a time, in the $left s the corpora left: ${#focus[@]} for $long s" \
        "each, the rest for $base s"
    echo "   touched by the change since ${FUZZ_BASE:-HEAD~1}: ${touched[*]:-none}"
    echo "   rotation $((rotation % 8)) of 8: ${rotated[*]}"
else
    for name in "${names[@]}"; do seconds_of[$name]=${FUZZ_SECONDS:-60}; done
    echo "== fuzzing $count targets, ${FUZZ_SECONDS:-60} s each, $jobs at a time"
fi

# The long runs start first, so the short ones fill the cores around them.
mapfile -t order < <(for name in "${names[@]}"; do echo "${seconds_of[$name]} $name"; done | sort -k1,1nr -k2 |
    cut -d' ' -f2)
run_all fuzz_one
failed=()
for name in "${names[@]}"; do
    echo "-- fuzz_$name (${seconds_of[$name]} s)"
    tail -n 3 "$logs/$name.log"
    [[ $(cat "$logs/$name.status" 2>/dev/null) == 0 ]] || failed+=("$name")
done
if ((${#failed[@]})); then
    echo "fuzzing found faults in: ${failed[*]} (inputs in build/test/fuzz/)" >&2
    exit 1
fi
