#!/usr/bin/env bash
# Eight nightly polls (trlctl poll archive --import) into one readings store at once, against each of them
# alone. Each poll reads its own trlsim line of METERS meters (hourly archive of one day, paced as a 9600-baud
# line) and imports into a store that already holds BASE readings (trlctl gen, then trlctl store push).
#
#  alone: the eight polls one after another into one store; the slowest of them is the baseline.
#  together: the same eight polls at once into a second store made the same way; the whole wall time.
# The figure is together / slowest alone (target at most 1.5). Afterwards the second store must hold
# BASE + every polled reading, each (meter, time) once, and a meter list that agrees with the readings.
#
# The server is a throwaway one (tests/support/pgserver.sh) under /tmp, stopped and removed at the end.
# Usage: bench/store/writers.sh [BUILD_DIR] [BASE] [METERS]   (defaults: build/release, 1000000, 5)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
build="${1:-$root/build/release}"
base="${2:-1000000}"
meters="${3:-5}"
writers=8
bin="$build/bin"
trlctl="$bin/trlctl"
pgserver="$root/tests/support/pgserver.sh"
work="$(mktemp -d /tmp/trl-bench-writers.XXXXXX)"
chmod 755 "$work" # run as root, the server runs as the user postgres, who must reach its folder
sims=()
cleanup() {
  for s in "${sims[@]}"; do kill "$s" 2>/dev/null || true; done
  "$pgserver" stop "$work/pg" --remove >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
unset TZ

server="$("$pgserver" start "$work/pg")"
psql_() { psql "$server" -qAtX -v ON_ERROR_STOP=1 "$@"; }
store_for() { echo "$server dbname=$1"; }
ms() { echo $(($(date +%s%N) / 1000000)); }

# One trlsim line per writer, its meters numbered 7WW000MM; the clients file lists them all.
numbers=()
for w in $(seq "$writers"); do
  args=()
  for m in $(seq "$meters"); do
    serial=$(printf '7%02d000%02d' "$w" "$m")
    numbers+=("$serial")
    args+=(--meter "dev=$m,serial=$serial")
  done
  "$bin/trlsim" --tcp 127.0.0.1:0 --baud 9600 "${args[@]}" >"$work/sim$w.txt" &
  sims+=($!)
done
mkdir -p "$work/folder"
printf 'Перечень клиентов\r\nООО Бенч\tул. Тестовая, 1\t%s\r\n' "$(IFS=';'; echo "${numbers[*]}")" >"$work/folder/clients.ini"
for w in $(seq "$writers"); do
  for _ in $(seq 100); do [ -s "$work/sim$w.txt" ] && break; sleep 0.1; done
  conn="TCP/IP; $(head -1 "$work/sim$w.txt" | cut -d' ' -f2)"
  {
    printf 'Список устройств\r\n%d\r\n' "$meters"
    for m in $(seq "$meters"); do printf '%d\t%s\t%d\tДа\r\n' "$m" "$conn" "$m"; done
  } >"$work/list$w.lst"
done

# The base readings, pushed into each store.
"$trlctl" gen --readings "$base" --meters 2000 --folder "$work/gen" >/dev/null
for db in alone together; do
  psql_ -c "CREATE DATABASE $db"
  "$trlctl" store init --store "$(store_for "$db")" >/dev/null
  t0=$(ms)
  "$trlctl" store push --folder "$work/gen" --store "$(store_for "$db")" >/dev/null 2>&1
  echo "push of $base readings into $db: $(($(ms) - t0)) ms"
done

poll() { # WRITER STORE: one nightly poll of the writer's line into the store
  "$trlctl" poll archive --list "$work/list$1.lst" --hourly --from "01.06.23 00:00" --to "01.06.23 23:00" \
    --import --on-match keep --folder "$work/folder" --store "$(store_for "$2")" \
    --out "$work/out$1-$2.txt" --log "$work/log$1-$2.txt" >"$work/summary$1-$2.txt" 2>"$work/err$1-$2.txt"
}

echo "== $writers polls of $meters meters (24 hourly moments each) into a store of $base readings"
slowest=0
for w in $(seq "$writers"); do
  t0=$(ms)
  poll "$w" alone
  t=$(($(ms) - t0))
  echo "alone $w: $t ms"
  [ "$t" -gt "$slowest" ] && slowest=$t
done
t0=$(ms)
pids=()
for w in $(seq "$writers"); do
  poll "$w" together &
  pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
together=$(($(ms) - t0))
echo "together: $together ms (slowest alone $slowest ms)"
awk -v a="$together" -v b="$slowest" 'BEGIN { printf "together / slowest alone = %.2f (target at most 1.5)\n", a / b }'

expected=$((base + writers * meters * 24))
held=$(psql "$(store_for together)" -qAtX -c "SELECT count(*) FROM trl_readings")
distinct=$(psql "$(store_for together)" -qAtX -c "SELECT count(DISTINCT (meter, reading_time)) FROM trl_readings")
meterfaults=$(psql "$(store_for together)" -qAtX -c "WITH e AS (SELECT DISTINCT ON (client, meter, address) client, meter, address,
  diameter, time, seq FROM trl_readings ORDER BY client, meter, address, time NULLS FIRST, seq),
  h AS (SELECT client, meter, address, diameter, first_time, first_seq FROM trl_meters)
  SELECT count(*) FROM ((SELECT * FROM e EXCEPT SELECT * FROM h) UNION ALL (SELECT * FROM h EXCEPT SELECT * FROM e)) d")
echo "store: $held readings ($expected expected), $distinct distinct (meter, time), meter list rows wrong: $meterfaults"
[ "$failed" -eq 0 ] && [ "$held" -eq "$expected" ] && [ "$distinct" -eq "$held" ] && [ "$meterfaults" -eq 0 ] || {
  echo "LOST OR WRONG: see $work/err*-together.txt" >&2
  cat "$work"/err*-together.txt >&2
  exit 1
}
