#!/usr/bin/env bash
# trlctl poll archive over many lines at once. Twenty trlsim TCP servers paced at 9600 baud, one meter
# each, a 2-day hourly archive: the whole trlctl process with --jobs 10 against --jobs 1 (the baseline,
# one line after another), and its peak resident memory for 1, 5, 10 and 20 links (baseline: 1 link).
# Usage: bench/poll/run.sh [BUILD_DIR] [LINES]   (defaults: build/release, 20)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/release}"
lines="${2:-20}"
bin="$build/bin"
work="$(mktemp -d)"
sims=()
trap 'for s in "${sims[@]}"; do kill "$s" 2>/dev/null || true; done; rm -rf "$work"' EXIT

conns=()
for i in $(seq "$lines"); do
  "$bin/trlsim" --tcp 127.0.0.1:0 --baud 9600 >"$work/sim$i.txt" & sims+=($!)
done
for i in $(seq "$lines"); do
  for _ in $(seq 100); do [ -s "$work/sim$i.txt" ] && break; sleep 0.1; done
  conns+=("TCP/IP;$(head -1 "$work/sim$i.txt" | cut -d' ' -f2);1;1")
done

from="01.06.23 00:00"
to="02.06.23 23:00"

# run JOBS LINKS: prints "milliseconds peak_kB rows exit"
run() {
  local jobs=$1 n=$2 args=() t0 t1 rc=0
  for c in "${conns[@]:0:$n}"; do args+=(--conn "$c"); done
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$bin/trlctl" poll archive "${args[@]}" --hourly --from "$from" --to "$to" \
    --jobs "$jobs" --folder "$work" --out "$work/out.txt" --log "$work/log.txt" </dev/null 2>/dev/null || rc=$?
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000000 )) $(tail -1 "$work/rss") $(($(wc -l <"$work/out.txt") - 2)) $rc"
}

echo "== time, $lines lines of one meter each, 48 hourly moments per meter, 9600 baud"
read -r t1 _ rows1 rc1 < <(run 1 "$lines")
read -r t10 _ rows10 rc10 < <(run 10 "$lines")
printf '%-10s %10s %8s %6s\n' jobs ms rows exit
printf '%-10s %10s %8s %6s\n' 1 "$t1" "$rows1" "$rc1" 10 "$t10" "$rows10" "$rc10"
awk -v a="$t10" -v b="$t1" 'BEGIN { printf "jobs 10 / jobs 1 = %.3f (target at most 0.2)\n", a / b }'

echo "== peak resident memory, --jobs 10"
printf '%-10s %10s %8s %8s\n' links peak_kB rows ratio
read -r _ base _ _ < <(run 10 1)
for n in 1 5 10 "$lines"; do
  read -r _ kb rows _ < <(run 10 "$n")
  printf '%-10s %10s %8s %8s\n' "$n" "$kb" "$rows" "$(awk -v a="$kb" -v b="$base" 'BEGIN { printf "%.2f", a / b }')"
done
