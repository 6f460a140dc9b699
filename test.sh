#!/usr/bin/env bash
# Installs what is missing, checks the format, builds with the dev preset, checks the sources with
# clang-tidy (scripts/tidy.sh), runs the fuzz targets for a few seconds each (when clang is there) and the
# whole suite under the dev and asan presets, and the tests that start threads (label "threads") under the
# tsan preset. Prints the wall time of each stage and the total at the end.
# Arguments go to every CTest run. TRL_FUZZ_SECONDS sets the seconds per fuzz target (0: no fuzzing);
# TRL_TEST_JOBS the tests CTest runs at once (default 2).
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
test_jobs="${TRL_TEST_JOBS:-2}"

stage_names=()
stage_seconds=()
started="$EPOCHREALTIME"

seconds_since() {
  local now="$EPOCHREALTIME"
  awk -v a="$1" -v b="$now" 'BEGIN { printf "%.0f", b - a }'
}

print_times() {
  local i
  echo "== stage times (wall, seconds; load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
  for i in "${!stage_names[@]}"; do
    printf '  %-12s %6s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
  done
  printf '  %-12s %6s\n' total "$(seconds_since "$started")"
}
trap print_times EXIT

# stage NAME COMMAND...: runs one stage and keeps its wall time (also when it fails).
stage() {
  local name="$1" begun="$EPOCHREALTIME" status=0
  shift
  echo "== $name"
  "$@" || status=$?
  stage_names+=("$name")
  stage_seconds+=("$(seconds_since "$begun")")
  return $status
}

# The targets a preset's CTest run needs: each test's program (trl_add_test names the program after the
# test) and the programs in bin/ that the tests start. Nothing else of the tree is built there.
test_targets() {
  local preset="$1"
  shift
  ctest --preset "$preset" -N "$@" | sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\)$/\1/p'
  ninja -C "build/$preset" -t targets all | sed -n 's|^\(bin/[^/:]*\): CXX_EXECUTABLE_LINKER.*|\1|p'
}

# build_for_tests PRESET [CTest arguments]: configures the preset and builds what its tests need.
build_for_tests() {
  local preset="$1" targets
  shift
  cmake --preset "$preset" >/dev/null
  mapfile -t targets < <(test_targets "$preset" "$@")
  if [ ${#targets[@]} -eq 0 ]; then
    echo "no tests in the $preset tree"
    return 0
  fi
  cmake --build --preset "$preset" --target "${targets[@]}"
}

fuzz() {
  local fuzz_seconds="${TRL_FUZZ_SECONDS:-5}"
  if [ "$fuzz_seconds" != 0 ] && command -v clang++-14 >/dev/null 2>&1; then
    tests/fuzz/run.sh "$fuzz_seconds"
  fi
}

stage deps source scripts/deps.sh
stage format scripts/check-format.sh
stage "dev build" bash -c 'cmake --preset dev >/dev/null && cmake --build --preset dev'
stage "asan build" build_for_tests asan "$@"
stage "tsan build" build_for_tests tsan -L threads "$@"
stage fuzz fuzz
stage tidy scripts/tidy.sh
stage "ctest dev" ctest --preset dev -j "$test_jobs" "$@"
stage "ctest asan" ctest --preset asan -j "$test_jobs" "$@"
# With no arguments, a tree without a test labelled "threads" is an error, not a quiet pass.
no_tests=()
[ $# -eq 0 ] && no_tests=(--no-tests=error)
stage "ctest tsan" ctest --preset tsan -j "$test_jobs" -L threads "${no_tests[@]}" "$@"
