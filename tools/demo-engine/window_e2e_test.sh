#!/usr/bin/env bash
# The demo engine's window on a real (virtual) display: it opens with the engine's title and the
# program exits 0 once the window closes. Starts its own Xvfb on a free display number.
#   window_e2e_test.sh ENGINE_PROGRAM QUELLIXCTL
set -euo pipefail
engine=$1
ctl=$2
work=$(mktemp -d)
xvfb_pid=""
engine_pid=""
cleanup() {
  [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the pipe.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&3 || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"

mkdir -p "$work/engine/data"
cp "$engine" "$work/engine/Quellix.exe"
printf 'Quellix demo engine e2e\n' >"$work/engine/data/engine_info.txt"
token=$("$ctl" token)

QUELLIX_DEMO_ENGINE_AUTO_CLOSE_MS=3000 "$work/engine/Quellix.exe" --launcher-token="$token" \
  --preset=glass3d --launcher-dir="$work" >"$work/engine.log" 2>&1 &
engine_pid=$!

seen=no
for _ in $(seq 1 50); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Quellix demo engine e2e"'; then
    seen=yes
    break
  fi
  sleep 0.1
done
status=0
wait "$engine_pid" || status=$?
engine_pid=""
if [ "$seen" != yes ]; then
  echo "FAIL: no window titled \"Quellix demo engine e2e\""
  cat "$work/engine.log"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: engine exited with $status"
  cat "$work/engine.log"
  exit 1
fi
grep -q '^Preset: glass3d$' "$work/engine.log" || { echo "FAIL: no preset line"; exit 1; }
echo "window shown and closed; engine exited 0"
