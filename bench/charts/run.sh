#!/usr/bin/env bash
# Times whole trlctl processes as a user starts them: the gaps table of a month over all meters and the
# consumption chart of one meter, each beside a plain baseline in the same run (trlctl meters on the same
# folder: loading the database and listing its meters, which every command does first).
#   folder A: 1,000,000 hourly readings of 500 meters (about 83 days each): gaps of the last month;
#   folder B: 1,000,000 hourly readings of 114 meters (about a year, 8,770 readings each): the chart of
#             one meter over its year, hourly.
# Prints the median wall and processor times of several runs of each, the difference to the baseline
# and the ratio.
# Then the chart window's own figures (bench_chartpan): opening it, a repaint, and a pan step.
# Usage: bench/charts/run.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
unset TZ
runs=${1:-5}
cmake --preset release -DTRL_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target trlctl bench_chartpan >/dev/null
trlctl=build/release/bin/trlctl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$trlctl" gen --folder "$work/a" --readings 1000000 --meters 500 >/dev/null
"$trlctl" gen --folder "$work/b" --readings 1000000 --meters 114 >/dev/null

# Median wall time and median processor time (user + system) in seconds of `runs` runs of a command:
# on a shared machine the processor time is the steadier figure.
median() {
    local i walls=() cpus=() t
    for ((i = 0; i < runs; i++)); do
        t=$(/usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null | tail -1)
        walls+=("$(awk '{print $1}' <<<"$t")")
        cpus+=("$(awk '{print $2 + $3}' <<<"$t")")
    done
    printf '%s %s\n' "$(printf '%s\n' "${walls[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" \
        "$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
}
row() { # label, baseline "wall cpu", measured "wall cpu"
    awk -v l="$1" -v b="$2" -v t="$3" 'BEGIN {
        split(b, B, " "); split(t, T, " ");
        printf "%-50s wall %6.3f s (baseline %6.3f, +%6.3f, ratio %4.2f)  cpu %6.3f s (baseline %6.3f, +%6.3f, ratio %4.2f)\n",
            l, T[1], B[1], T[1]-B[1], T[1]/B[1], T[2], B[2], T[2]-B[2], T[2]/B[2] }'
}

# The month before the current hour, as the operator would ask for it.
to=$(date +'%d.%m.%y %H:00')
from=$(date -d '-1 month' +'%d.%m.%y %H:00')
first=$("$trlctl" meters --folder "$work/b" | awk -F'\t' 'NR==4 {print $3 "\t" $5}')
client=${first%%$'\t'*}
meter=${first##*$'\t'}
points=$("$trlctl" readings --folder "$work/b" --client "$client" --meter "$meter" | tail -n +3 | wc -l)

base_a=$(median "$trlctl" meters --folder "$work/a")
gaps=$(median "$trlctl" gaps --folder "$work/a" --from "$from" --to "$to")
base_b=$(median "$trlctl" meters --folder "$work/b")
chart=$(median "$trlctl" chart --folder "$work/b" --client "$client" --meter "$meter" --out "$work/c.png")
chartsvg=$(median "$trlctl" chart --folder "$work/b" --client "$client" --meter "$meter" --out "$work/c.svg")

echo "median of $runs runs; baseline: trlctl meters on the same folder"
row "gaps, $from - $to, 500 meters (A)" "$base_a" "$gaps"
row "chart PNG, one meter, $points hourly points (B)" "$base_b" "$chart"
row "chart SVG, one meter, $points hourly points (B)" "$base_b" "$chartsvg"

echo "== chart window, offscreen: opening, repaint and pan of a year of hourly readings (release build)"
build/release/bench/bench_chartpan 8760 2>/dev/null
