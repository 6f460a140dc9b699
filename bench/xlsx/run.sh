#!/usr/bin/env bash
# The readings table of a generated database written by the shipped trlctl as a whole process, as a user
# starts it: to .xlsx, beside the same table to .csv (the baseline) and a run that only loads the
# database (a period that selects nothing). Prints wall and CPU time and peak resident memory of each, the .xlsx
# to .csv time ratio and the memory the .xlsx needs above the loaded database.
# Then the yardstick: the same table (read from trlctl's .txt of it) written by libxlsxwriter, by default
# and in its constant_memory mode, beside a run of that program that only reads the table. Each figure
# is the median of `runs` runs, the runs of the forms taken in turn.
# libxlsxwriter-dev is installed here for the benchmark only; the program does not use it.
# libxlsxwriter in its default mode takes minutes for a million rows.
# Usage: bench/xlsx/run.sh [readings] [meters] [BUILD_DIR] [runs]   (defaults: 1000000, 500, build/release, 3)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
count="${1:-1000000}"
meters="${2:-500}"
build="${3:-}"
runs="${4:-3}"
source "$here/../../scripts/deps.sh"
trl_install_packages libxlsxwriter-dev
if [ -z "$build" ]; then
  cd "$here/../.."
  cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
  cmake --build --preset release --target trlctl >/dev/null
  build="$here/../../build/release"
fi
trlctl="$build/bin/trlctl"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset TZ

g++ -O2 -std=c++20 -I "$here/../../src/reports" "$here/lxw_table.cpp" -o "$work/lxw_table" -lxlsxwriter
"$trlctl" gen --folder "$work" --readings "$count" --meters "$meters" 2>/dev/null
"$trlctl" readings --folder "$work" --out "$work/table.txt" >/dev/null
# The workbook is deflated on the spare cores: their number and how busy they are bear on the times.
echo "cores: $(nproc); load average before the runs: $(cut -d' ' -f1 /proc/loadavg)"

time_of() { # name command... -> appends "seconds peak_kb user_s sys_s" to $work/name.runs
  local name=$1; shift
  /usr/bin/time -f '%e %M %U %S' -o "$work/$name.time" "$@" >/dev/null 2>&1
  cat "$work/$name.time" >>"$work/$name.runs"
}
median() { # name -> the medians of the four figures
  local k
  for k in 1 2 3 4; do
    cut -d' ' -f"$k" "$work/$1.runs" | sort -g |
      awk '{ v[NR] = $1 } END { printf "%s ", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
  done
  echo
}

readings=("$trlctl" readings --folder "$work")
for ((i = 0; i < runs; ++i)); do
  time_of load "${readings[@]}" --from "01.01.70 00:00" --to "01.01.70 01:00" --out "$work/none.txt"
  time_of csv "${readings[@]}" --out "$work/table.csv"
  time_of xlsx "${readings[@]}" --out "$work/table.xlsx"
  time_of lxw_read "$work/lxw_table" "$work/table.txt" read
  time_of lxw "$work/lxw_table" "$work/table.txt" "$work/lxw.xlsx"
  time_of lxw_const "$work/lxw_table" "$work/table.txt" "$work/lxw_const.xlsx" constant
done
echo "load average after the runs: $(cut -d' ' -f1 /proc/loadavg)"

row() { # name file -> a row of the table
  local s kb u y
  read -r s kb u y < <(median "$1")
  awk -v n="$1" -v s="$s" -v kb="$kb" -v u="$u" -v y="$y" -v f="${2:-}" 'BEGIN {
    printf "%-10s %8.2f %8.2f %10.1f %10s\n", n, s, u + y, kb / 1024,
           (f == "" ? "-" : sprintf("%.1f", f / 1048576)) }'
}
printf "%-10s %8s %8s %10s %10s   (medians of %d runs)\n" "form" "seconds" "cpu_s" "peak_MB" "file_MB" "$runs"
row load
row csv "$(stat -c %s "$work/table.csv")"
row xlsx "$(stat -c %s "$work/table.xlsx")"
row lxw_read
row lxw "$(stat -c %s "$work/lxw.xlsx")"
row lxw_const "$(stat -c %s "$work/lxw_const.xlsx")"

read -r load_s load_kb _ < <(median load)
read -r csv_s _ < <(median csv)
read -r xlsx_s xlsx_kb _ < <(median xlsx)
read -r read_s read_kb _ < <(median lxw_read)
read -r lxw_s lxw_kb _ < <(median lxw)
read -r const_s const_kb _ < <(median lxw_const)
awk -v n="$count" -v ls="$load_s" -v lk="$load_kb" -v cs="$csv_s" -v xs="$xlsx_s" -v xk="$xlsx_kb" \
    -v rs="$read_s" -v rk="$read_kb" -v ws="$lxw_s" -v wk="$lxw_kb" -v ks="$const_s" -v kk="$const_kb" 'BEGIN {
  printf "%d readings: xlsx/csv time %.2f; xlsx above the loaded database %.1f MB (targets: 4 s, 100 MB)\n",
         n, (cs > 0 ? xs / cs : 0), (xk - lk) / 1024
  printf "writing alone (time above the load or the read, memory above it):\n"
  printf "  ours %.2f s %.1f MB; libxlsxwriter %.2f s %.1f MB; its constant_memory %.2f s %.1f MB\n",
         xs - ls, (xk - lk) / 1024, ws - rs, (wk - rk) / 1024, ks - rs, (kk - rk) / 1024
  printf "whole processes, libxlsxwriter / ours: time %.2f, peak memory %.2f; constant_memory: %.2f, %.2f\n",
         ws / xs, wk / xk, ks / xs, kk / xk }'
