#!/usr/bin/env bash
# Builds the fuzz targets with clang (address and undefined-behaviour sanitizers, libFuzzer) and runs
# each for the given number of seconds, starting from the seed corpora in tests/fuzz/corpus/<target>.
# Usage: tests/fuzz/run.sh [seconds per target] [target ...]
# Findings (crashing inputs) land in build/fuzz/findings; the script then exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-10}"
shift || true
if ! command -v clang++-14 >/dev/null 2>&1; then
  echo "fuzz: clang++-14 is not installed; skipped"
  exit 0
fi
build="${FUZZ_BUILD:-build/fuzz}"
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTRL_FUZZ=ON -DTRL_BUILD_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^trl_fuzz_target(\([a-z_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
fi
cmake --build "$build" --target "${targets[@]}"
mkdir -p "$build/findings"
failed=0
# Freed memory stays with the process: handing it back to the system has stalled runs on a busy machine.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_release_to_os_interval_ms=-1 UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
# Scratch files on tmpfs: the atomic writes sync to disk, which would slow every run down.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  seeds=tests/fuzz/corpus/$t
  [ -d "$seeds" ] || seeds=""
  # The shipped report templates seed the template reader.
  [ "$t" = fuzz_template ] && seeds="$seeds dist/template"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t-" "$work" $seeds >"$build/$t.log" 2>&1; then
    echo "fuzz: $t FAILED, see $build/$t.log and $build/findings"
    tail -n 30 "$build/$t.log"
    failed=1
  else
    grep -E 'stat::number_of_executed_units|cov:' "$build/$t.log" | tail -n 2 | tr '\n' ' '
    echo
  fi
done
exit $failed
