#!/usr/bin/env bash
# Builds the release preset and prints the benchmark figures: first the shipped trlctl as whole
# processes (1,000,000 and 4,000,000 readings of 500 meters, beside cat and GNU sort of the same file),
# then the readings database, the main window's commands and the merge of imported readings in process.
# The meter-line figures take much longer: bench/meter/run.sh.
# Usage: bench/run.sh [readings] [meters]   (the in-process figures; 1,000,000 and 500 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target trlctl trl bench_database bench_mainwindow bench_merge
echo "== whole processes"
METERS="${2:-500}" bench/processes.sh 1000000 4000000
echo "== readings database"
build/release/bench/bench_database "${1:-1000000}" "${2:-500}"
echo "== main window: readings table, fitting, search and export through the real widget (offscreen)"
QT_QPA_PLATFORM=offscreen build/release/bench/bench_mainwindow "${1:-1000000}" "${2:-500}"
echo "== merge of 10,000 imported readings with 1,000 matches"
build/release/bench/bench_merge "${1:-1000000}" 10000 1000
