#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each briefly over its seed corpus.
# FUZZ_SECONDS sets the time per target (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
shopt -s nullglob
targets=(fuzz/*.cpp)
((${#targets[@]})) || exit 0
echo "== fuzz targets, ${FUZZ_SECONDS:-10} s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
for source in "${targets[@]}"; do
    name=$(basename "$source" .cpp)
    corpus=$(mktemp -d)
    [[ -d fuzz/corpus/$name ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
    build/fuzz/fuzz/seeds/ostwend_fuzz_seeds "$name" "$corpus"
    options=()
    [[ -f fuzz/$name.options ]] && mapfile -t options < "fuzz/$name.options"
    echo "-- fuzz_$name"
    build/fuzz/fuzz/fuzz_"$name" "${options[@]}" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=0 \
        -artifact_prefix=build/fuzz/"$name"- "$corpus" 2>&1 | tail -n 3
    rm -rf "$corpus"
done
