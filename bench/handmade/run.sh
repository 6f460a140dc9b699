#!/usr/bin/env bash
# The database load and the fitting of the readings table's columns, as whole processes of two builds side
# by side: this tree against an earlier commit (by default the last one whose record array, line scanner
# and column fitting were hand-made: BigAllocator with deferred construction, an SSE2 scanner of 64-byte
# blocks, direct-mapped slots in front of the hash maps). Runs A and B in turn and prints the median wall
# time, CPU time and peak resident memory of each, and the medians of the pairwise A/B ratios.
#   load:  trlctl readings over a period that selects nothing (the load and little else)
#   fit:   bench_widest, the widest texts of all 17 columns over all readings (after its own load)
# Usage: [B_BUILD=dir] bench/handmade/run.sh [readings] [meters] [runs] [REV]
#        (defaults: 1000000, 500, 7, 2b989b2)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
readings="${1:-1000000}"
meters="${2:-500}"
runs="${3:-7}"
rev="${4:-2b989b2}"
unset TZ

cd "$root"
source scripts/deps.sh
cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j2 --target trlctl bench_widest >/dev/null
a="$root/build/release"

# The other build: the commit's sources, with this folder's bench program added (or, in B_BUILD, a
# release build of them made before).
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
b="${B_BUILD:-}"
if [ -z "$b" ]; then
  mkdir "$work/src"
  git -C "$root" archive "$rev" | tar -x -C "$work/src"
  rm -rf "$work/src/bench/handmade" && cp -r "$here" "$work/src/bench/handmade"
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$work/build" -j2 --target trlctl bench_widest >/dev/null
  b="$work/build"
fi

"$a/bin/trlctl" gen --folder "$work/data" --readings "$readings" --meters "$meters" 2>/dev/null
echo "$readings readings of $meters meters; A = this tree, B = $rev; cores: $(nproc);" \
     "load average before the runs: $(cut -d' ' -f1 /proc/loadavg)"

# name command-A... -- command-B... -> one line of medians
pair() {
  local name=$1; shift
  local cmd_a=() cmd_b=()
  while [ "$1" != "--" ]; do cmd_a+=("$1"); shift; done
  shift
  cmd_b=("$@")
  : >"$work/$name.times"
  for ((i = 0; i <= runs; ++i)); do # the first pair warms the caches and is not counted
    /usr/bin/time -f '%e %M %U %S' -o "$work/t" "${cmd_a[@]}" >/dev/null 2>&1
    read -r as ak au ay <"$work/t"
    /usr/bin/time -f '%e %M %U %S' -o "$work/t" "${cmd_b[@]}" >/dev/null 2>&1
    read -r bs bk bu by <"$work/t"
    [ "$i" -gt 0 ] && echo "$as $ak $bs $bk $(awk -v u="$au" -v y="$ay" 'BEGIN { print u + y }')" \
      "$(awk -v u="$bu" -v y="$by" 'BEGIN { print u + y }')" >>"$work/$name.times"
  done
  sort_median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
  local ma mka mb mkb ca cb cratio
  ma=$(cut -d' ' -f1 "$work/$name.times" | sort_median)
  mka=$(cut -d' ' -f2 "$work/$name.times" | sort_median)
  mb=$(cut -d' ' -f3 "$work/$name.times" | sort_median)
  mkb=$(cut -d' ' -f4 "$work/$name.times" | sort_median)
  ca=$(cut -d' ' -f5 "$work/$name.times" | sort_median)
  cb=$(cut -d' ' -f6 "$work/$name.times" | sort_median)
  cratio=$(awk '{ print ($6 > 0 ? $5 / $6 : 0) }' "$work/$name.times" | sort_median)
  printf "%-6s A %6.2f s %5.2f cpu %7.1f MB   B %6.2f s %5.2f cpu %7.1f MB   A/B time %.2f cpu %.2f (median of %d pairs)\n" \
    "$name" "$ma" "$ca" "$(awk -v k="$mka" 'BEGIN { print k / 1024 }')" "$mb" "$cb" \
    "$(awk -v k="$mkb" 'BEGIN { print k / 1024 }')" "$(awk '{ print ($3 > 0 ? $1 / $3 : 0) }' "$work/$name.times" | sort_median)" \
    "$cratio" "$runs"
}

none=(--from "01.01.70 00:00" --to "01.01.70 01:00" --out "$work/none.txt")
pair load "$a/bin/trlctl" readings --folder "$work/data" "${none[@]}" -- \
  "$b/bin/trlctl" readings --folder "$work/data" "${none[@]}"
db="$work/data/data/data.dat"
pair fit "$a/bench/bench_widest" "$db" -- "$b/bench/bench_widest" "$db"
echo "load average after the runs: $(cut -d' ' -f1 /proc/loadavg)"
