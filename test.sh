#!/usr/bin/env bash
# Installs what is missing, checks the format, builds with the dev preset, checks the sources with
# clang-tidy (scripts/tidy.sh, beside the dev suite), runs the fuzz targets for a few seconds each (when
# clang is there), the whole suite under the dev and asan presets and the tests that start threads (label
# "threads") under the tsan preset. The sanitizer trees build only what their tests run. Prints the wall
# and processor time of each stage and the total at the end.
# Arguments go to every CTest run. TRL_FUZZ_SECONDS sets the seconds per fuzz target (0: no fuzzing);
# TRL_TEST_JOBS the tests CTest runs at once (default 2).
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
test_jobs="${TRL_TEST_JOBS:-2}"

# Each stage's wall time, and the processor time of what it ran (user + system, all cores): on a shared
# machine the wall time says how long one waited, the processor time what the stage costs.
stage_times=()
started="$EPOCHREALTIME"
scratch="$(mktemp -d)"
declare -A beside_pids=()

elapsed() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }'; }

# Sets cpu to the processor seconds of this shell's finished child processes so far (times must run in
# this shell, not in a subshell, to see them).
read_cpu() {
  times >"$scratch/times"
  cpu="$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%.1f", t }' "$scratch/times")"
}

record() { stage_times+=("$(printf '  %-12s %7s %7.0f' "$1" "$2" "$3")"); }

finish() {
  local pid cpu
  # A stage left running beside a failed one is stopped with all it started (its own process group).
  for pid in "${beside_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  echo "== stage times (seconds; load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '  %-12s %7s %7s\n' stage wall cpu
  printf '%s\n' "${stage_times[@]}"
  read_cpu
  printf '  %-12s %7s %7.0f\n' total "$(elapsed "$started")" "$cpu"
  rm -rf "$scratch"
}
trap finish EXIT

# stage NAME COMMAND...: runs one stage and keeps its times (also when it fails).
stage() {
  local name="$1" begun="$EPOCHREALTIME" cpu before status=0
  shift
  read_cpu
  before="$cpu"
  echo "== $name"
  "$@" || status=$?
  read_cpu
  record "$name" "$(elapsed "$begun")" "$(awk -v a="$before" -v b="$cpu" 'BEGIN { print b - a }')"
  return $status
}

# beside NAME COMMAND...: starts a stage that runs beside the following ones; its output is kept until
# join NAME waits for it, prints it and keeps its times.
beside() {
  local name="$1"
  shift
  echo "== $name (beside the next stages; its output follows when it ends)"
  set -m
  (
    begun="$EPOCHREALTIME"
    status=0
    "$@" >"$scratch/$name.log" 2>&1 </dev/null || status=$?
    elapsed "$begun" >"$scratch/$name.wall"
    exit $status
  ) &
  beside_pids[$name]=$!
  set +m
}

join() {
  local name="$1" cpu before status=0
  read_cpu
  before="$cpu"
  wait "${beside_pids[$name]}" || status=$?
  unset "beside_pids[$name]"
  read_cpu
  echo "== $name (ran beside the stages above)"
  cat "$scratch/$name.log"
  record "$name" "$(cat "$scratch/$name.wall")" "$(awk -v a="$before" -v b="$cpu" 'BEGIN { print b - a }')"
  return $status
}

# build_for_tests PRESET [CTest arguments]: configures the preset and builds only what its CTest run needs:
# each test's program (trl_add_test names the program after its test, and the test's declared
# dependencies come with it) and the programs in bin/ that tests start.
build_for_tests() {
  local preset="$1" dir targets
  shift
  dir="$(cmake --preset "$preset" | sed -n 's/^-- Build files have been written to: //p')"
  [ -n "$dir" ] || return 1
  # Tests that run a script (the store tests' server) have no program of their own.
  mapfile -t targets < <(
    ctest --preset "$preset" -N "$@" | sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\)$/\1/p' |
      grep -Fxf <(ninja -C "$dir" -t targets all | sed -n 's|^tests/\([^/:]*\): CXX_EXECUTABLE_LINKER.*|\1|p')
    ninja -C "$dir" -t targets all | sed -n 's|^\(bin/[^/:]*\): CXX_EXECUTABLE_LINKER.*|\1|p'
  )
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
# clang-tidy computes while the dev suite mostly waits for its simulated meter lines, processes and timers.
beside tidy scripts/tidy.sh
stage "ctest dev" ctest --preset dev -j "$test_jobs" "$@"
join tidy
stage "asan build" build_for_tests asan "$@"
# The tsan build preset makes the target trl_threads_tests: the labelled tests and the programs they start.
stage "tsan build" bash -c 'cmake --preset tsan >/dev/null && cmake --build --preset tsan'
stage fuzz fuzz
stage "ctest asan" ctest --preset asan -j "$test_jobs" "$@"
# With no arguments, a tree without a test labelled "threads" is an error, not a quiet pass.
no_tests=()
[ $# -eq 0 ] && no_tests=(--no-tests=error)
stage "ctest tsan" ctest --preset tsan -j "$test_jobs" -L threads "${no_tests[@]}" "$@"
