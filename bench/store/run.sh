#!/usr/bin/env bash
# The PostgreSQL readings store as whole processes, each figure beside its baseline in the same run
# (farm-bench: A and B in turn, medians, the ratio taken pair by pair; peak memory of the process).
#
#  1. trlctl store push of SMALL readings into an empty store, against psql's \copy of the same rows
#     into an empty store of the same schema (the fastest way the server takes rows).
#  2. A store of LARGE readings of METERS meters, made by trlctl gen and trlctl store push (both timed once);
#     then trlctl meters, one meter's readings over a year and gaps of every meter for a month, each on the
#     store (--store) against the same command on the file store of the same readings. A command whose
#     output on the store is not the file store's, byte for byte, is said and left out.
#
# The server is a throwaway one (tests/support/pgserver.sh: fsync off, as for the tests) in a folder under
# /tmp, stopped and removed at the end.
# Usage: bench/store/run.sh [BUILD_DIR] [SMALL] [LARGE] [METERS]
#        (defaults: build/release, 1000000, 10000000, 2000; RUNS=3 runs a figure; PARTS="1 2" the parts run;
#        BIG_STORE=CONNINFO BIG_FOLDER=DIR: part 2 on a store made earlier by a push of DIR, instead of a new one)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
build="${1:-$root/build/release}"
small="${2:-1000000}"
large="${3:-10000000}"
meters="${4:-2000}"
runs="${RUNS:-3}"
parts="${PARTS:-1 2}"
bin="$build/bin"
trlctl="$bin/trlctl"
pgserver="$root/tests/support/pgserver.sh"
work="$(mktemp -d /tmp/trl-bench-store.XXXXXX)"
# Run as root, the server runs as the user postgres, who must reach its folder.
chmod 755 "$work"
cleanup() {
  "$pgserver" stop "$work/pg" --remove >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
unset TZ

server="$("$pgserver" start "$work/pg")"
store_for() { echo "$server dbname=$1"; }
export PGOPTIONS="-c client_min_messages=warning"
psql_() { # [-d DATABASE] psql arguments...
  local db=postgres
  if [ "$1" = -d ]; then
    db=$2
    shift 2
  fi
  psql "$(store_for "$db")" -qAtX -v ON_ERROR_STOP=1 "$@"
}
fresh_store() { # NAME [init options]: an empty database with the readings schema
  local name=$1
  shift
  psql_ -c "DROP DATABASE IF EXISTS $name WITH (FORCE)" -c "CREATE DATABASE $name"
  "$trlctl" store init --store "$(store_for "$name")" "$@" >/dev/null
}
timed() { # LABEL COMMAND...: one run, its wall time and peak memory
  local label=$1 s0 s1
  shift
  s0=$(date +%s.%N)
  /usr/bin/time -o "$work/time" -f '%M' "$@" >/dev/null
  s1=$(date +%s.%N)
  printf '%s: %.1f s, peak %d MiB\n' "$label" "$(echo "$s1 - $s0" | bc)" $(($(tail -1 "$work/time") / 1024))
}
bench() { # LABEL A-COMMAND B-COMMAND (strings, split as a shell splits words)
  echo "-- $1"
  echo "   A: $2"
  echo "   B: $3"
  # shellcheck disable=SC2086
  farm-bench -n "$runs" --warmup 1 --timeout 3600 --vs "$3" -- $2
}

if [[ " $parts " == *" 1 "* ]]; then
echo "== 1. store push of $small readings of $meters meters into an empty store"
mkdir -p "$work/small"
timed "trlctl gen" "$trlctl" gen --folder "$work/small" --readings "$small" --meters "$meters"
fresh_store push_a
fresh_store push_b
# The same rows as the push sends them, for psql: the store's own copy of a first push.
"$trlctl" store push --folder "$work/small" --store "$(store_for push_a)" >/dev/null
cols="client, address, meter, diameter, run_hours, reading_time, v, vrev, note, repeat, time"
psql_ -d push_a -c "\\copy (SELECT $cols FROM trl_readings ORDER BY seq) TO '$work/rows.tsv'"
cat >"$work/push.sh" <<SH
#!/bin/sh
psql "$(store_for push_a)" -qX -c "TRUNCATE trl_readings, trl_meters" && exec "$trlctl" store push --folder "$work/small" --store "$(store_for push_a)"
SH
cat >"$work/copy.sh" <<SH
#!/bin/sh
psql "$(store_for push_b)" -qX -c "TRUNCATE trl_readings, trl_meters" && exec psql "$(store_for push_b)" -qX -c "\\\\copy trl_readings ($cols) from '$work/rows.tsv'"
SH
chmod +x "$work/push.sh" "$work/copy.sh"
bench "store push (A) vs psql \\copy (B), each after a TRUNCATE" "$work/push.sh" "$work/copy.sh"
psql_ -c "DROP DATABASE push_a WITH (FORCE)" -c "DROP DATABASE push_b WITH (FORCE)"
rm -rf "$work/small" "$work/rows.tsv"

fi
[[ " $parts " == *" 2 "* ]] || exit 0
echo
echo "== 2. a store of $large readings of $meters meters"
if [ -n "${BIG_STORE:-}" ]; then
  # A store made earlier and the folder it was pushed from (BIG_STORE=CONNINFO BIG_FOLDER=DIR).
  big="$BIG_STORE"
  ln -s "$BIG_FOLDER" "$work/large"
  psql_() { # the same, on the given store
    [ "$1" = -d ] && shift 2
    psql "$big" -qAtX -v ON_ERROR_STOP=1 "$@"
  }
else
  mkdir -p "$work/large"
  timed "trlctl gen" "$trlctl" gen --folder "$work/large" --readings "$large" --meters "$meters"
  fresh_store big
  big="$(store_for big)"
  timed "trlctl store push (the store made)" "$trlctl" store push --folder "$work/large" --store "$big"
  psql_ -d big -c "VACUUM ANALYZE"
  echo "store size: $(psql_ -d big -c "SELECT pg_size_pretty(pg_database_size('big'))"), data.dat: $(du -h "$work/large/data/data.dat" | cut -f1)"
fi
"$trlctl" store status --store "$big"

# One meter, and the period of its year: the last 365 days up to the newest reading.
client="$(psql_ -d big -c "SELECT client FROM trl_meters ORDER BY client, meter LIMIT 1")"
meter="$(psql_ -d big -c "SELECT meter FROM trl_meters ORDER BY client, meter LIMIT 1")"
last="$(psql_ -d big -c "SELECT to_char(max(time), 'DD.MM.YY HH24:MI') FROM trl_readings")"
year_from="$(psql_ -d big -c "SELECT to_char(max(time) - interval '365 days', 'DD.MM.YY HH24:MI') FROM trl_readings")"
month_from="$(psql_ -d big -c "SELECT to_char(max(time) - interval '30 days', 'DD.MM.YY HH24:MI') FROM trl_readings")"
in_year="$(echo "SELECT count(*) FROM trl_readings WHERE client = :'c' AND meter = :'m'
  AND time > (SELECT max(time) - interval '365 days' FROM trl_readings)" | psql_ -d big -v c="$client" -v m="$meter")"
echo "meter: $client / $meter; its year $year_from .. $last holds $in_year readings"

mkdir -p "$work/empty"
run_pair() { # LABEL COMMAND ARGS...: on the store (A) against the file store (B)
  local label=$1
  shift
  # The arguments are written to scripts, so that texts with blanks (a client's name) stay whole. The store's
  # run is given an empty program folder: what it prints comes from the store alone.
  printf '#!/bin/sh\nexec "%s" %s --store "%s" --folder "%s"\n' "$trlctl" "$*" "$big" "$work/empty" >"$work/a.sh"
  printf '#!/bin/sh\nexec "%s" %s --folder "%s"\n' "$trlctl" "$*" "$work/large" >"$work/b.sh"
  chmod +x "$work/a.sh" "$work/b.sh"
  # A figure counts only when both print the same bytes.
  "$work/a.sh" >"$work/a.out" 2>/dev/null || true
  "$work/b.sh" >"$work/b.out" 2>/dev/null || true
  if ! cmp -s "$work/a.out" "$work/b.out"; then
    echo "-- $label: the store's output differs from the file store's in this build ($(wc -l <"$work/a.out") and $(wc -l <"$work/b.out") lines); left out"
    return
  fi
  echo "-- $label: $(wc -l <"$work/b.out") lines, the same bytes on both stores"
  bench "$label: store (A) vs file store (B)" "$work/a.sh" "$work/b.sh"
}
q() { printf "'%s'" "$1"; }
run_pair "trlctl meters" meters --form tsv
run_pair "one meter's year with increments" readings --form tsv --client "$(q "$client")" --meter "$(q "$meter")" \
  --from "$(q "$year_from")" --to "$(q "$last")"
run_pair "gaps of every meter for a month" gaps --from "$(q "$month_from")" --to "$(q "$last")"
