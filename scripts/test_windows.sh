#!/usr/bin/env bash
# Builds the Windows x64 programs and runs their tests under Wine, in a throw-away Wine prefix
# made here and removed at the end.
#   bash scripts/test_windows.sh [extra ctest arguments]
# Test programs and cases that do not run under Wine yet are listed in
# scripts/windows_test_gaps.txt, each with its reason; they are left out of this run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/bootstrap.sh --windows
# CTest's emulator first: without it no result below can be trusted.
bash scripts/check_wine_run.sh

cmake --preset windows-debug >/dev/null
nice cmake --build --preset windows-debug -j "$jobs"

# The sample releases that the quellixctl check installs are made with the Linux build's programs.
[ -f build/debug/CMakeCache.txt ] || cmake --preset debug >/dev/null

prefix=$(mktemp -d "${TMPDIR:-/tmp}/quellix-wine-XXXXXX")
cleanup() {
  # Ends every Wine process of this prefix (a test program left running included) and its server.
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
bash scripts/wine_prefix.sh "$prefix"
export QUELLIX_WINEPREFIX="$prefix"
# One lingering server for the whole run: each test then starts in milliseconds.
WINEPREFIX="$prefix" wineserver -p15
# The first program of a fresh server also starts Wine's own services, which on a busy machine
# can take longer than the listing of a test program may; pay for that once, up front.
WINEPREFIX="$prefix" WINEDEBUG=-all timeout 300 wine cmd.exe /c exit >/dev/null 2>&1 || true

gaps=$(grep -v '^\s*#' "$root/scripts/windows_test_gaps.txt" | sed 's/\s*#.*//' | grep -v '^\s*$' |
  paste -sd'|' -)
# The time-out is only a safety net: it leaves room for cmake/windows/wine_run.sh to start a case
# again whose start-up stalled inside Wine.
ctest --preset windows-debug -j "$jobs" --timeout 150 ${gaps:+-E "$gaps"} "$@"
