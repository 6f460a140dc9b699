#!/usr/bin/env bash
# A hot standby of the store tests' server, for the tests of a read-only store.
#
#   storereplica.sh start PRIMARY_SOCKET_DIR DIR   copy the server into DIR/data (pg_basebackup -R) and start
#                                                   it as a streaming replica on a Unix socket in DIR
#   storereplica.sh stop DIR                        stop it and remove DIR
#
# It runs as the user the test server runs as: postgres when run as root, else the caller. PGBIN (or
# TRL_TEST_PGBIN) names the server's programs; by default the newest /usr/lib/postgresql/*/bin.
set -euo pipefail

newest_pgbin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do [ -x "$d/pg_ctl" ] && echo "$d"; done | sort -V | tail -n 1
}
PGBIN=${PGBIN:-${TRL_TEST_PGBIN:-$(newest_pgbin)}}

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "${1:-}" in
start)
  [ $# -eq 3 ] || { echo "usage: $0 start PRIMARY_SOCKET_DIR DIR" >&2; exit 2; }
  primary=$2
  dir=$3
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
  chmod 700 "$dir"
  as_server "$PGBIN/pg_basebackup" -h "$primary" -U postgres -D "$dir/data" -R -X stream -c fast \
    >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
  as_server "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c unix_socket_directories='$dir' -c hot_standby=on" start >/dev/null || {
    tail -n 20 "$dir/server.log" >&2
    exit 1
  }
  echo "host=$dir dbname=postgres user=postgres"
  ;;
stop)
  [ $# -eq 2 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
  dir=$2
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start PRIMARY_SOCKET_DIR DIR | stop DIR" >&2
  exit 2
  ;;
esac
