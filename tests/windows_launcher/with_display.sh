#!/usr/bin/env bash
# Runs a command with an X server of its own: Wine draws its windows there.
set -euo pipefail
state=$(mktemp -d "${TMPDIR:-/tmp}/quellix-x-XXXXXX")
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$state/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$state"' EXIT
for _ in $(seq 600); do
  [ -s "$state/display" ] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
DISPLAY=":$(head -n1 "$state/display")"
export DISPLAY
"$@"
