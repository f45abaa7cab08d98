#!/usr/bin/env bash
# Installs what is missing, builds the optimised client and runs it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
tools/setup.sh
cmake --preset client >/dev/null
cmake --build --preset client -j "$(nproc)" --target ostwend
exec build/client/ostwend "$@"
