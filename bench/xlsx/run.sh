#!/usr/bin/env bash
# The readings table of a generated database written by the shipped trlctl as a whole process, as a user
# starts it: to .xlsx, beside the same table to .csv (the baseline) and a run that only loads the
# database (a period that selects nothing). Prints wall and CPU time and peak resident memory of each, the .xlsx
# to .csv time ratio and the memory the .xlsx needs above the loaded database.
# Usage: bench/xlsx/run.sh [readings] [meters] [BUILD_DIR]   (defaults: 1000000, 500, build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
readings="${1:-1000000}"
meters="${2:-500}"
build="${3:-}"
if [ -z "$build" ]; then
  cd "$here/../.."
  source scripts/deps.sh
  cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
  cmake --build --preset release --target trlctl >/dev/null
  build="$here/../../build/release"
fi
trlctl="$build/bin/trlctl"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset TZ

"$trlctl" gen --folder "$work" --readings "$readings" --meters "$meters" 2>/dev/null
# The workbook is deflated on the spare cores: their number and how busy they are bear on the times.
echo "cores: $(nproc); load average before the runs: $(cut -d' ' -f1 /proc/loadavg)"

run() { # name args... -> "seconds peak_kb user_s sys_s"
  local name=$1; shift
  /usr/bin/time -f '%e %M %U %S' -o "$work/$name.time" "$trlctl" readings --folder "$work" "$@" >/dev/null
  cat "$work/$name.time"
}

read -r load_s load_kb load_u load_y < <(run load --from "01.01.70 00:00" --to "01.01.70 01:00" --out "$work/none.txt")
read -r csv_s csv_kb csv_u csv_y < <(run csv --out "$work/table.csv")
read -r xlsx_s xlsx_kb xlsx_u xlsx_y < <(run xlsx --out "$work/table.xlsx")

awk -v n="$readings" -v ls="$load_s" -v lk="$load_kb" -v cs="$csv_s" -v ck="$csv_kb" -v xs="$xlsx_s" \
    -v xk="$xlsx_kb" -v lc="$load_u $load_y" -v cc="$csv_u $csv_y" -v xc="$xlsx_u $xlsx_y" -v cb="$(stat -c %s "$work/table.csv")" -v xb="$(stat -c %s "$work/table.xlsx")" 'BEGIN {
  split(lc, l, " "); split(cc, c, " "); split(xc, x, " ")
  printf "%-6s %8s %8s %10s %10s\n", "form", "seconds", "cpu_s", "peak_MB", "file_MB"
  printf "%-6s %8.2f %8.2f %10.1f %10s\n", "load", ls, l[1] + l[2], lk / 1024, "-"
  printf "%-6s %8.2f %8.2f %10.1f %10.1f\n", "csv", cs, c[1] + c[2], ck / 1024, cb / 1048576
  printf "%-6s %8.2f %8.2f %10.1f %10.1f\n", "xlsx", xs, x[1] + x[2], xk / 1024, xb / 1048576
  printf "%d readings: xlsx/csv time %.2f; xlsx above the loaded database %.1f MB (targets: 4 s, 100 MB)\n",
         n, (cs > 0 ? xs / cs : 0), (xk - lk) / 1024 }'
