#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer and fuzzes each over its seed corpus, as many at once as
# there are cores. FUZZ_SECONDS sets the time per target (default 60). FUZZ_TOTAL_SECONDS instead shares one
# wall-time budget among all targets, at least a second each: the short pass of CI, which stays the same length
# as targets are added.
# fuzz/<target>.options, when present, holds more libFuzzer flags for that target, one a line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
shopt -s nullglob
targets=(fuzz/*.cpp)
((${#targets[@]})) || exit 0
jobs=${FUZZ_JOBS:-$(nproc)}
if [[ -n ${FUZZ_TOTAL_SECONDS:-} ]]; then
    seconds=$((FUZZ_TOTAL_SECONDS * jobs / ${#targets[@]}))
    ((seconds >= 1)) || seconds=1
else
    seconds=${FUZZ_SECONDS:-60}
fi
# Only the targets and their seed writer: libraries no target links stay unbuilt.
build_targets=(ostwend_fuzz_seeds)
for source in "${targets[@]}"; do build_targets+=("fuzz_$(basename "$source" .cpp)"); done
configure=()
[[ -z ${OSTWEND_UNITY_BATCH:-} ]] || configure+=("-DOSTWEND_UNITY_BATCH=$OSTWEND_UNITY_BATCH")
cmake --preset fuzz "${configure[@]}" >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${build_targets[@]}"
echo "== fuzzing ${#targets[@]} targets, $seconds s each, $jobs at a time"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

fuzz_one() {
    local name=$1 corpus flags=() status=0
    corpus=$(mktemp -d)
    [[ -d fuzz/corpus/$name ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
    # Large members made by the fixture builders join the saved seeds; they are not kept in the repository.
    # FUZZ_LARGE_SEEDS=0 leaves them out.
    if [[ ${FUZZ_LARGE_SEEDS:-1} != 0 ]]; then
        build/fuzz/fuzz/seeds/ostwend_fuzz_seeds "$name" "$corpus" >"$logs/$name.log" 2>&1 || status=$?
    fi
    [[ -f fuzz/$name.options ]] && mapfile -t flags < <(grep -vE '^\s*(#|$)' "fuzz/$name.options")
    ((status != 0)) || build/fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -print_final_stats=0 "${flags[@]}" \
        -artifact_prefix=build/fuzz/"$name"- "$corpus" >>"$logs/$name.log" 2>&1 || status=$?
    rm -rf "$corpus"
    echo "$status" >"$logs/$name.status"
}

names=()
for source in "${targets[@]}"; do names+=("$(basename "$source" .cpp)"); done
running=0
for name in "${names[@]}"; do
    fuzz_one "$name" &
    if ((++running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
done
wait
failed=()
for name in "${names[@]}"; do
    echo "-- fuzz_$name"
    tail -n 3 "$logs/$name.log"
    [[ $(cat "$logs/$name.status" 2>/dev/null) == 0 ]] || failed+=("$name")
done
if ((${#failed[@]})); then
    echo "fuzzing found faults in: ${failed[*]} (inputs in build/fuzz/)" >&2
    exit 1
fi
