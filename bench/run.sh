#!/usr/bin/env bash
# Builds the release preset and prints the benchmark figures. Usage: bench/run.sh [readings] [meters]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target bench_database
build/release/bench/bench_database "${1:-1000000}" "${2:-500}"
