#!/usr/bin/env bash
# The desktop program's start on a store against its start on the file store of the same readings, as whole
# processes (farm-bench: A and B in turn, medians, peak memory): bench_mainwindow startup shows the main
# window and ends as soon as the window takes input (the meter list and the first page of the all-meters
# table are in).
# Usage: bench/store/desktop.sh BUILD_DIR CONNINFO FOLDER
#        CONNINFO: a store holding the readings of FOLDER's data/data.dat (trlctl store push --folder FOLDER).
set -euo pipefail
build="$1"
store="$2"
folder="$3"
runs="${RUNS:-5}"
empty="$(mktemp -d /tmp/trl-bench-desktop.XXXXXX)"
trap 'rm -rf "$empty"' EXIT
# The same settings and clients for both, so that neither stops at a message about a missing file.
for f in settings.ini clients.ini; do
  [ -f "$folder/$f" ] && cp "$folder/$f" "$empty/"
done
export QT_QPA_PLATFORM=offscreen
echo "-- trl's start on the store (A) vs on the file store (B)"
farm-bench -n "$runs" --warmup 1 --timeout 3600 --vs "$build/bench/bench_mainwindow startup $folder" -- \
  "$build/bench/bench_mainwindow" startup "$empty" "$store"
