#!/usr/bin/env bash
# Makes the Debian packages trl and trl-tools with Debian's own tools (dpkg-buildpackage, debhelper) from
# a copy of the tree in build/package, then lets lintian check them: an error, a warning or a hardening
# tag fails the script.
# Usage: scripts/package.sh [OUTPUT_FOLDER]      (default: build/package/deb)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
out="$(realpath -m "${1:-build/package/deb}")"
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
work=build/package
src="$work/trl-$upstream"
# dpkg-buildpackage writes the packages beside the source folder: a copy of the tree, without builds.
rm -rf "$src" "$work"/*.deb "$work"/*.ddeb "$work"/*.changes "$work"/*.buildinfo
mkdir -p "$src"
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$src"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=${TRL_JOBS:-2} ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b)
mkdir -p "$out"
rm -f "$out"/*.deb
# The debug symbols (-dbgsym) stay in build/package: the folder holds what an operator installs.
cp "$work"/trl_"${version}"_*.deb "$work"/trl-tools_"${version}"_*.deb "$out"/
changes=$(ls "$work"/trl_"${version}"_*.changes)
status=0
report=$(lintian -I --fail-on error,warning "$changes" 2>&1) || status=$?
printf '%s\n' "$report" | grep -v 'running with root privileges' || true
if printf '%s\n' "$report" | grep -q 'hardening-'; then
  echo "lintian reports missing hardening" >&2
  exit 1
fi
[ "$status" -eq 0 ] || { echo "lintian reports errors or warnings on $changes" >&2; exit 1; }
ls "$out"/*.deb
