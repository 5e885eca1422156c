#!/usr/bin/env bash
# Runs a Windows test program under Wine with an X server of its own, where Wine draws top-level
# windows. Wine binds a prefix's desktop to the display of the first program that opens it, and
# the other Windows tests run without one: these programs get a prefix of their own, made once
# (inside the shared prefix when there is one, so it goes with it).
#   bash with_display.sh <emulator> <program> [arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -n "${QUELLIX_WINEPREFIX:-}" ]; then
  prefix="$QUELLIX_WINEPREFIX/quellix-display"
else
  prefix="$root/build/wine-prefix-display"
fi
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  [ -f "$prefix/.quellix-ready" ] || bash "$root/scripts/wine_prefix.sh" "$prefix" >&2
) 9>"$prefix.lock"
export QUELLIX_WINEPREFIX="$prefix"

state=$(mktemp -d "${TMPDIR:-/tmp}/quellix-x-XXXXXX")
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -noreset 3>"$state/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$state"' EXIT
for _ in $(seq 600); do
  [ -s "$state/display" ] && break
  kill -0 "$server" 2>/dev/null || {
    echo "Xvfb did not start" >&2
    exit 1
  }
  sleep 0.1
done
DISPLAY=":$(head -n1 "$state/display")"
export DISPLAY
"$@"
