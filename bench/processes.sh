#!/usr/bin/env bash
# Whole-process figures of the shipped trlctl, started as a user starts it: the environment as it is but
# without TZ (as on a desktop or under cron), a new process for every run, the page cache warm. Every
# figure stands beside a plain read of the same file (cat) and GNU sort of the same lines in the same
# run, and the ratios are printed. Each time is the best of three runs; memory is the peak resident
# size of the process.
# Usage: bench/processes.sh [readings ...]   (default: 1000000 4000000; 500 meters)
# Needs the release build (bench/run.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-$PWD/build/release/bin}
TRLCTL="$BIN/trlctl"
METERS=${METERS:-500}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
unset TZ

# best of three: "<seconds> <peak KiB>" of a command (stdout to /dev/null); the processor time (user and
# system) of the last run is left in CPU, as on a shared machine the wall time says little.
measure() {
    local best=999999 rss=0 t m
    for _ in 1 2 3; do
        local s0 s1
        s0=$(date +%s.%N)
        /usr/bin/time -o "$WORK/time" -f '%M %U %S' "$@" >/dev/null 2>&1 || true
        s1=$(date +%s.%N)
        t=$(awk "BEGIN{printf \"%.3f\", $s1 - $s0}")
        read -r m u k < <(tail -1 "$WORK/time")
        CPU=$(awk "BEGIN{printf \"%.2f\", $u + $k}")
        if awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
        if ((m > rss)); then rss=$m; fi
    done
    echo "$best $rss"
}
ratio() { awk "BEGIN{ if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"-\" }"; }
row() { printf '%-58s %8s s %8s MiB   %s\n' "$1" "$2" "$(awk "BEGIN{printf \"%.0f\", $3/1024}")" "${4:-}"; }
cpu() { printf '%-58s %8s s processor time\n' "  $1" "$2"; }

# A process that loads nothing: what every run costs before the first reading.
mkdir -p "$WORK/empty"
read -r _ EMPTY_RSS < <(measure "$TRLCTL" meters --folder "$WORK/empty")

for N in "${@:-1000000 4000000}"; do
    for n in $N; do
        D="$WORK/db$n"
        mkdir -p "$D"
        "$TRLCTL" gen --folder "$D" --readings "$n" --meters "$METERS" >/dev/null
        F="$D/data/data.dat"
        # The same lines unscrambled, for sort (the line ends are not scrambled).
        perl -ne 'chomp; s/\r$//; $_ = pack("C*", map { ($_ - 5) & 255 } unpack("C*", $_)) if $. > 1; print "$_\n"' \
            "$F" >"$WORK/lines$n.txt"
        cat "$F" "$WORK/lines$n.txt" >/dev/null # warm the page cache
        echo "== $n readings of $METERS meters, data.dat $(du -m "$F" | cut -f1) MiB"

        measure cat "$F" >"$WORK/m"; read -r PLAIN _ <"$WORK/m"; PLAIN_CPU=$CPU
        measure sort -t$'\t' -k3,3 "$WORK/lines$n.txt" >"$WORK/m"; read -r SORT _ <"$WORK/m"; SORT_CPU=$CPU
        measure "$TRLCTL" meters --folder "$D" >"$WORK/m"; read -r LOAD LOAD_RSS <"$WORK/m"; LOAD_CPU=$CPU
        row "plain read of the file (cat)" "$PLAIN" 0
        row "GNU sort -t\$'\\t' -k3,3 of the same lines" "$SORT" 0
        row "trlctl meters (load: read, parse, sort, increments, list)" "$LOAD" "$LOAD_RSS" \
            "$(ratio "$LOAD" "$PLAIN")x plain (target <= 5), sort $(ratio "$SORT" "$LOAD")x slower (target >= 2)"
        cpu "processor time: cat, sort, load" "$PLAIN_CPU / $SORT_CPU / $LOAD_CPU"
        printf '%-58s %8s bytes a reading (target <= 300)\n' "  peak resident above an empty start" \
            "$(awk "BEGIN{printf \"%.0f\", ($LOAD_RSS - $EMPTY_RSS) * 1024 / $n}")"

        for form in txt csv htm; do
            measure "$TRLCTL" readings --folder "$D" --out "$WORK/out.$form" >"$WORK/m"; read -r T R <"$WORK/m"
            row "trlctl readings --out .$form (load and export)" "$T" "$R" \
                "export $(awk "BEGIN{printf \"%.2f\", $T - $LOAD}") s (target <= 2), $(awk "BEGIN{printf \"%.0f\", ($R - $LOAD_RSS)/1024}") MiB above the load (target <= 50)"
            cpu "of which export (processor)" "$(awk "BEGIN{printf \"%.2f\", $CPU - $LOAD_CPU}")"
        done
        measure "$TRLCTL" readings --folder "$D" >"$WORK/m"; read -r T R <"$WORK/m"
        row "trlctl readings to standard output" "$T" "$R" \
            "export $(awk "BEGIN{printf \"%.2f\", $T - $LOAD}") s, $(awk "BEGIN{printf \"%.0f\", ($R - $LOAD_RSS)/1024}") MiB above the load"
        cpu "of which export (processor)" "$(awk "BEGIN{printf \"%.2f\", $CPU - $LOAD_CPU}")"

        # An archive of 20,000 meters, one reading each, and a clients directory that names them all.
        A="$WORK/arch$n"
        mkdir -p "$A"
        perl -e '
            open(my $a, ">", "'"$A"'/arch.txt"); open(my $c, ">", "'"$A"'/clients.ini");
            print $a "Архивные показания приборов учета\r\nN\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\tПараметры соединения\r\n";
            print $c "Перечень клиентов\r\n";
            for my $k (1 .. 20000) {
                my $m = 50000000 + $k;
                print $a "$k\t$m\t15\t01.12.26 10:00\t12,5\t0\t1234:05\t\tCOM1;;1;0\r\n";
                print $c "Клиент $k\tул. Новая, $k\t$m\r\n";
            }'
        imp() {
            rm -rf "$A/run"
            mkdir -p "$A/run/data"
            cp "$F" "$A/run/data/data.dat"
            cp "$A/clients.ini" "$A/run/"
            "$TRLCTL" import "$A/arch.txt" --folder "$A/run" --on-match keep
        }
        export -f imp
        export A F TRLCTL
        measure bash -c imp >"$WORK/m"; read -r T R <"$WORK/m"; IMP_CPU=$CPU
        measure bash -c 'rm -rf "$A/run"; mkdir -p "$A/run/data"; cp "$F" "$A/run/data/data.dat"; cp "$A/clients.ini" "$A/run/"' >"$WORK/m"
        read -r COPY _ <"$WORK/m"
        row "trlctl import of 20,000 meters (load, merge, backup, save)" "$T" "$R" \
            "$(awk "BEGIN{printf \"%.2f\", $T - $COPY}") s without the copy of the folder"
        cpu "import (processor, with the copy)" "$IMP_CPU"
    done
done
