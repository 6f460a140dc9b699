#!/usr/bin/env bash
# Hourly archive of one meter with reverse flow over trlsim paced at 9600 baud, on a pseudo-terminal and
# on TCP: the time taken with waits that end when the reply is in, the time with fixed waits (every first
# wait slept out), and the time the bytes need on a 9600-baud line.
# Usage: bench/meter/run.sh [BUILD_DIR] [DAYS]   (defaults: build/release, 30)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/release}"
days="${2:-30}"
bin="$build/bin"
work="$(mktemp -d)"
trap 'kill "${sim:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/dev"

hours=$((days * 24))
# Bytes per moment: select 6 + 9, T 3 + 9, Q 3 + 9, q 3 + 9; identity twice 3 + 9 once.
line_ms=$(awk -v h="$hours" 'BEGIN { printf "%.0f", (h * 51 + 24) * 10 / 9600 * 1000 }')
from=$(date -d "2023-06-01" +%d.%m.%y)" 00:00"
to=$(date -d "2023-06-01 + $((days - 1)) days" +%d.%m.%y)" 23:00"

run() { # link-kind conn extra-args...
  local kind=$1 conn=$2; shift 2
  local t0 t1
  t0=$(date +%s%N)
  "$bin/trlctl" poll archive --conn "$conn" --from "$from" --to "$to" --hourly --folder "$work" \
    --out "$work/out.txt" --log "$work/log.txt" "$@" </dev/null 2>/dev/null
  t1=$(date +%s%N)
  local rows=$(($(wc -l <"$work/out.txt") - 2))
  echo "$(( (t1 - t0) / 1000000 )) $rows"
}

printf '%-5s %8s %12s %12s %8s %8s\n' link moments line_ms early_ms fixed_ms ratio
for kind in pty tcp; do
  if [ $kind = pty ]; then
    "$bin/trlsim" --pty "$work/dev/com1" --baud 9600 >"$work/sim.txt" & sim=$!
    conn="COM1;;1;1"
  else
    "$bin/trlsim" --tcp 127.0.0.1:0 --baud 9600 >"$work/sim.txt" & sim=$!
  fi
  for _ in $(seq 50); do [ -s "$work/sim.txt" ] && break; sleep 0.1; done
  [ $kind = tcp ] && conn="TCP/IP;$(head -1 "$work/sim.txt" | cut -d' ' -f2);1;1"
  read -r early rows < <(run $kind "$conn")
  read -r fixed _ < <(run $kind "$conn" --fixed-waits)
  kill $sim; wait $sim 2>/dev/null || true
  ratio=$(awk -v a="$fixed" -v b="$early" 'BEGIN { printf "%.1f", a / b }')
  printf '%-5s %8s %12s %12s %8s %8s   (early/line %.2f, %s rows)\n' $kind $hours $line_ms $early $fixed $ratio \
    "$(awk -v a="$early" -v b="$line_ms" 'BEGIN { print a / b }')" "$rows"
done
