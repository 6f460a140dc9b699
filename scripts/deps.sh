#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when they are missing.
# Works as root or as a user with sudo. Sourced by run.sh and test.sh.
set -euo pipefail

TRL_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libgl-dev
  qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core
  zlib1g-dev
  # the readings store: the client library, and the server the store tests start
  postgresql libpq-dev
  clang-format-14 ccache python3 time
  qt6-l10n-tools qt6-tools-dev
  dpkg-dev debhelper fakeroot help2man lintian desktop-file-utils appstream librsvg2-bin man-db
  xvfb xauth
  clang-14 libclang-rt-14-dev clang-tidy-14
  # ssconvert, the second reader of the workbook tests (17 packages, 26 MB to fetch, 93 MB installed)
  gnumeric
)

trl_missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$p"
    fi
  done
}

trl_install_packages() {
  local missing
  mapfile -t missing < <(trl_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "Missing packages: ${missing[*]}; run as root or install sudo." >&2
      return 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

trl_install_packages "${TRL_PACKAGES[@]}"
