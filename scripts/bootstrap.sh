#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a fresh Debian 12 machine.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

SYSTEM_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev openssl curl unzip zip
  # core libraries
  libssl-dev libcurl4-openssl-dev libzip-dev zlib1g-dev libpci-dev pciutils nlohmann-json3-dev
  # launcher window and web view
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # headless window tests
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core webkit2gtk-driver openbox x11-utils xdotool imagemagick
  # whole-program tests in a network namespace of their own (ip brings its loopback up)
  iproute2
  # page build and browser tests
  nodejs chromium fonts-noto-cjk
  # a decimal-comma locale for the number-formatting tests
  locales
)

# The Windows x64 build (mingw-w64, posix threads) and its tests under Wine, installed only when
# asked for (`bash scripts/bootstrap.sh --windows`). libzip for MinGW is built by the build from
# Debian's source package (dpkg-dev unpacks it); the WebView2 SDK is restored by the build with
# the dotnet CLI, which this machine kind provides.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev dpkg-dev
  wine wine64 fonts-wine
)
if [ "${1:-}" = "--windows" ]; then
  SYSTEM_PACKAGES+=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for p in "${SYSTEM_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Numbers the launcher writes must not follow the user's locale; the tests prove it under one that
# writes a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# Node packages for the page and the local service, from their lock files. A node_modules that
# npm installed from the current lock file is kept (npm ci would rebuild it from scratch).
for dir in ui tools/devservice; do
  if [ -f "$dir/package-lock.json" ]; then
    if [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]; then
      continue
    fi
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
