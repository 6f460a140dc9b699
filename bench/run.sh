#!/usr/bin/env bash
# Builds the release preset and prints the benchmark figures of the readings database, the main window's
# readings table and the merge of imported readings (1,000,000 readings of 500 meters by default).
# The meter-line figures take much longer: bench/meter/run.sh.
# Usage: bench/run.sh [readings] [meters]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target bench_database bench_mainwindow bench_merge
echo "== readings database"
build/release/bench/bench_database "${1:-1000000}" "${2:-500}"
echo "== main window: readings table refresh through the real widget (offscreen)"
QT_QPA_PLATFORM=offscreen build/release/bench/bench_mainwindow
echo "== merge of 10,000 imported readings with 1,000 matches"
build/release/bench/bench_merge "${1:-1000000}" 10000 1000
