#!/usr/bin/env bash
# Kill -9 soak of the database saves. RUNS runs, each killed at a random moment: three in four are
# `trlctl import --on-match replace` (a backup of data.dat, then the save), one in four `trlctl gen`
# (a save without a backup), on a database of READINGS readings. Each run is first played to its end on
# a copy (on tmpfs) to know the generation it writes. After every kill:
#   - data.dat is whole: byte for byte the generation before the run or the one the run writes;
#   - every new backup is byte for byte a generation data.dat has had;
#   - once a run has ended normally, no temporary file of a cut-short save is left (the database's
#     folder after any save, the backup folder after an import).
# Backups that have been checked are pruned to the newest few, to keep the disk use flat.
# Usage: bench/soak/run.sh [RUNS=1000] [READINGS=200000]
#   TRLCTL=path/to/trlctl (default: build/release/bin/trlctl, else build/dev/bin/trlctl)
#   SOAK_DIR=folder to work in (default: a new folder under /tmp; kept for inspection when a check fails)
set -uo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-1000}"
readings="${2:-200000}"
trlctl="${TRLCTL:-}"
if [ -z "$trlctl" ]; then
  for b in build/release/bin/trlctl build/dev/bin/trlctl; do [ -x "$b" ] && { trlctl="$PWD/$b"; break; }; done
fi
[ -x "$trlctl" ] || { echo "soak: no trlctl; build first or set TRLCTL" >&2; exit 2; }
work="${SOAK_DIR:-$(mktemp -d /tmp/trl-soak.XXXXXX)}"
scratch_root=/tmp
[ -d /dev/shm ] && scratch_root=/dev/shm
ref="$(mktemp -d "$scratch_root/trl-soak-ref.XXXXXX")"
live="$work/live"
mkdir -p "$live/data" "$ref/data"
trap 'rm -rf "$ref"' EXIT

clients=$'Перечень клиентов\r\nООО Ромашка\tул. Мира, 1\t1001;1002\r\n'
printf '%s' "$clients" >"$live/clients.ini"
printf '%s' "$clients" >"$ref/clients.ini"
"$trlctl" gen --folder "$live" --readings "$readings" --meters 20 --seed 1 >/dev/null 2>&1 || exit 2

sha() { sha256sum "$1" 2>/dev/null | cut -c1-64; }
declare -A known   # checksum of every generation data.dat has had -> the run that wrote it
declare -A checked # backups already compared
known["$(sha "$live/data/data.dat")"]=0

# An archive table of 24 hourly rows of meter 1001 whose values depend on the run, so every import
# changes the database.
archive() {
  local run=$1 h
  printf 'Архивные показания приборов учета\r\n'
  printf 'N\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\tПараметры соединения\r\n'
  for h in $(seq 0 23); do
    printf '%d\t1001\t15\t01.02.24 %02d:00\t%d,%d\t0\t%d:00\tsoak %d\tCOM1;;1;0\r\n' \
      $((h + 1)) "$h" $((run * 100 + h)) $((run % 10)) $((1000 + h)) "$run"
  done
}

live_span=0 torn=0 badBackups=0 stray=0 killed=0 finished=0 imports=0 saves=0 backupsSeen=0
fail() { echo "soak: run $1: $2" >&2; }
started=$(date +%s)
done_runs=0
summary() {
  echo "soak: $done_runs runs on $readings readings ($imports imports, $saves saves; $killed killed mid-run, $finished ran to the end)"
  echo "soak: torn data.dat $torn, backups that are no earlier generation $badBackups of $backupsSeen, stray temporary files after a finished save $stray"
}
# Stopped early (SIGTERM, Ctrl-C): the figures so far.
trap 'summary; exit 3' TERM INT
for ((i = 1; i <= runs; i++)); do
  before="$(sha "$live/data/data.dat")"
  if ((RANDOM % 4)); then
    kind=import
    archive "$i" >"$work/arch.txt"
    cmd=(import "$work/arch.txt" --on-match replace)
    imports=$((imports + 1))
  else
    kind=gen
    cmd=(gen --readings "$readings" --meters 20 --seed "$i")
    saves=$((saves + 1))
  fi
  # The run played to its end on a copy: the generation it writes, and how long it takes.
  cp "$live/data/data.dat" "$ref/data/data.dat"
  rm -rf "$ref/BackupBD"
  t0=$(date +%s%N)
  "$trlctl" "${cmd[@]}" --folder "$ref" >/dev/null 2>&1
  t1=$(date +%s%N)
  expected="$(sha "$ref/data/data.dat")"
  [ -n "${known[$expected]:-}" ] || known["$expected"]=$i
  span=$(((t1 - t0) / 1000000 * 11 / 10 + 1))
  # The copy lives on tmpfs; the real folder syncs to disk and takes longer, as its finished runs show.
  ((live_span > span)) && span=$live_span

  # The real run, killed anywhere from its start to a little after the time it needs.
  l0=$(date +%s%N)
  "$trlctl" "${cmd[@]}" --folder "$live" >/dev/null 2>&1 &
  pid=$!
  delay=$(((RANDOM * 32768 + RANDOM) % span))
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  if kill -9 "$pid" 2>/dev/null; then
    wait "$pid" 2>/dev/null
    rc=$?
  else
    wait "$pid" 2>/dev/null
    rc=$?
  fi
  if [ "$rc" -eq 137 ]; then
    killed=$((killed + 1))
  else
    finished=$((finished + 1))
    live_span=$((($(date +%s%N) - l0) / 1000000 * 11 / 10 + 1))
  fi

  now="$(sha "$live/data/data.dat")"
  if [ "$now" != "$before" ] && [ "$now" != "$expected" ]; then
    torn=$((torn + 1))
    fail "$i" "data.dat is neither the generation before nor the one written ($kind, exit $rc)"
    cp "$live/data/data.dat" "$work/torn-$i.dat"
  fi
  for b in "$live"/BackupBD/bd_*.dat; do
    [ -e "$b" ] || continue
    [ -n "${checked[$b]:-}" ] && continue
    s="$(sha "$b")"
    backupsSeen=$((backupsSeen + 1))
    if [ -z "${known[$s]:-}" ]; then
      badBackups=$((badBackups + 1))
      fail "$i" "backup $(basename "$b") is no generation data.dat has had"
      cp "$b" "$work/badbackup-$i-$(basename "$b")"
    fi
    checked["$b"]=1
  done
  if [ "$rc" -ne 137 ] && [ "$rc" -eq 0 ]; then
    # A finished save has removed what cut-short saves of the same file left behind.
    left=$(find "$live/data" -name '.data.dat.save-*' | wc -l)
    if [ "$kind" = import ] && [ -d "$live/BackupBD" ]; then
      left=$((left + $(find "$live/BackupBD" -name '.bd_*.save-*' | wc -l)))
    fi
    if [ "$left" -gt 0 ]; then
      stray=$((stray + left))
      fail "$i" "$left temporary files left after a finished $kind"
    fi
  fi
  # Keep the newest three backups (the numbering continues from the highest one of the day).
  if [ -d "$live/BackupBD" ]; then
    ls "$live/BackupBD" | grep -E '^bd_[1-7]_[0-9]+\.dat$' | sort -t_ -k3 -n | head -n -3 |
      while read -r old; do rm -f "$live/BackupBD/$old"; done
    for b in "${!checked[@]}"; do [ -e "$b" ] || unset 'checked[$b]'; done
  fi
  done_runs=$i
  if ((i % 25 == 0)); then
    echo "soak: $i/$runs runs ($killed killed, $finished finished), torn $torn, bad backups $badBackups, stray $stray, backups checked $backupsSeen, $(($(date +%s) - started)) s"
  fi
done
summary
[ $((torn + badBackups + stray)) -eq 0 ] && [ -z "${SOAK_DIR:-}" ] && rm -rf "$work"
[ $((torn + badBackups + stray)) -eq 0 ]
