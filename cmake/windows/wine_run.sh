#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest. The prefix is the one scripts/wine_prefix.sh made
# (QUELLIX_WINEPREFIX); without it, a prefix inside the build folder is made on first use.
set -euo pipefail
prefix=${QUELLIX_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  prefix="$(cd "$(dirname "$0")/../.." && pwd)/build/wine-prefix"
  mkdir -p "$(dirname "$prefix")"
  # Tests run in parallel: the first one makes the prefix, the others wait for it.
  (
    flock 9
    if [ ! -f "$prefix/.quellix-ready" ]; then
      bash "$(dirname "$0")/../../scripts/wine_prefix.sh" "$prefix" >&2
      touch "$prefix/.quellix-ready"
    fi
  ) 9>"$prefix.lock"
fi
export WINEPREFIX="$prefix" WINEDEBUG=${WINEDEBUG:--all} LANG=C.UTF-8 LC_ALL=C.UTF-8
# A lingering server: without it every program would start (and wait for) a fresh one.
wineserver -p15 >/dev/null 2>&1 || true
exec wine "$@"
