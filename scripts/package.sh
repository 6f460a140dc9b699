#!/usr/bin/env bash
# Makes the Debian package trl_VERSION_ARCH.deb from a release build in build/package, then lets lintian
# check it (errors fail the script).
# Usage: scripts/package.sh [OUTPUT_FOLDER]      (default: build/package/deb)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
out="$(realpath -m "${1:-build/package/deb}")"
build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRL_BUILD_TESTS=OFF -DTRL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
mkdir -p "$out"
rm -f "$out"/trl_*.deb
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
deb=$(ls "$out"/trl_*.deb)
if command -v lintian >/dev/null 2>&1; then
  status=0
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  printf '%s\n' "$report" | grep -v 'running with root privileges' || true
  [ "$status" -eq 0 ] || { echo "lintian reports errors on $deb" >&2; exit 1; }
fi
echo "$deb"
