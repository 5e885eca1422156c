#!/usr/bin/env bash
# Makes a throw-away Wine prefix for the Windows tests: reporting itself as Windows 10, with a
# server that lingers 15 s between programs so each test does not start a new one.
#   bash scripts/wine_prefix.sh <prefix folder>
set -euo pipefail
prefix=${1:?prefix folder}
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all LANG=C.UTF-8
wineboot -i >/dev/null 2>&1
wineserver -w
wine winecfg /v win10 >/dev/null 2>&1
wineserver -w
touch "$prefix/.quellix-ready"
