#!/usr/bin/env bash
# Builds the release preset and prints the merge figures. Usage: bench/merge/run.sh [readings] [imported] [matches]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target bench_merge
build/release/bench/bench_merge "${1:-1000000}" "${2:-10000}" "${3:-1000}"
