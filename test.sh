#!/usr/bin/env bash
# Installs what is missing, builds with the dev preset and runs every test through CTest; then the fuzz
# targets for a few seconds each (when clang is there) and the whole suite again under the asan preset.
# Arguments go to both CTest runs. TRL_FUZZ_SECONDS sets the seconds per fuzz target (0: no fuzzing).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
scripts/check-format.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
cmake --preset asan >/dev/null
cmake --build --preset asan
fuzz_seconds="${TRL_FUZZ_SECONDS:-5}"
if [ "$fuzz_seconds" != 0 ] && command -v clang++-14 >/dev/null 2>&1; then
  tests/fuzz/run.sh "$fuzz_seconds"
fi
ctest --preset dev "$@"
echo "== the suite under the address and undefined-behaviour sanitizers"
ctest --preset asan "$@"
