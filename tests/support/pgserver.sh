#!/usr/bin/env bash
# A throwaway PostgreSQL server for the store tests and for trying the store by hand.
#
#   pgserver.sh start DIR           initdb into DIR/data when it is not there yet, then start the server
#   pgserver.sh stop DIR [--remove] stop it (and remove DIR)
#
# The server listens on a Unix socket in DIR only (no TCP), trusts local connections, and has a role
# trl_pw with the password "trl_pw_secret" (scram) for the tests of a wrong password. Its superuser is
# "postgres", and an empty database "trl" is made for trying the store: start prints its connection
# string, host=DIR dbname=trl user=postgres.
# Run as root, the server runs as the user postgres (made by the Debian package) and DIR is given to it;
# run as anyone else, it runs as that user. PGBIN names the server's programs; by default the newest
# /usr/lib/postgresql/*/bin. WAL is kept for a streaming replica (pg_basebackup -R).
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR [--remove]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action=$1
dir=$2
remove=${3:-}
[ "$dir" = "${dir#/}" ] && dir="$PWD/$dir"

if [ -z "${PGBIN:-}" ]; then
  PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/pg_ctl" ]; then
  echo "$0: no PostgreSQL server programs found (apt-get install postgresql)" >&2
  exit 1
fi

# Runs a server program as the user the server runs as.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

data="$dir/data"

running() {
  [ -f "$data/postmaster.pid" ] && as_server "$PGBIN/pg_ctl" -D "$data" status >/dev/null 2>&1
}

stop_server() {
  if running; then
    as_server "$PGBIN/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null
  fi
}

case "$action" in
start)
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      echo "$0: run as root, the server needs the user postgres (apt-get install postgresql)" >&2
      exit 1
    fi
    chown postgres: "$dir"
  fi
  chmod 700 "$dir"
  # A server left running by a run that was killed is stopped first.
  stop_server
  if [ ! -f "$data/PG_VERSION" ]; then
    rm -rf "$data"
    as_server "$PGBIN/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 -N >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    cat >>"$data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
wal_level = replica
max_wal_senders = 4
max_connections = 60
shared_buffers = 128MB
password_encryption = scram-sha-256
CONF
    cat >"$data/pg_hba.conf" <<HBA
local all trl_pw scram-sha-256
local all all trust
local replication all trust
HBA
    fresh=1
  fi
  as_server "$PGBIN/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 start >/dev/null || {
    tail -n 20 "$dir/server.log" >&2
    exit 1
  }
  if [ -n "${fresh:-}" ]; then
    as_server "$PGBIN/psql" -h "$dir" -U postgres -d postgres -qX -v ON_ERROR_STOP=1 \
      -c "CREATE ROLE trl_pw LOGIN CREATEDB PASSWORD 'trl_pw_secret'" -c "CREATE DATABASE trl" >/dev/null
  fi
  echo "host=$dir dbname=trl user=postgres"
  ;;
stop)
  stop_server
  if [ "$remove" = "--remove" ]; then rm -rf "$dir"; fi
  ;;
*)
  usage
  ;;
esac
