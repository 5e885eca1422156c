#!/usr/bin/env bash
# The demo engine's window on a real (virtual) display: it opens with the engine's title and the
# program exits 0 once its user closes the window. Starts its own Xvfb on a free display number.
#   window_e2e_test.sh ENGINE_PROGRAM QUELLIXCTL CLOSE_WINDOW
set -euo pipefail
engine=$1
ctl=$2
close_window=$3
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
# No reset when the last client leaves: the window search connects and leaves again and again, and
# a server busy resetting refuses the engine.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 display <&3 || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"

mkdir -p "$work/engine/data"
cp "$engine" "$work/engine/Quellix.exe"
printf 'Quellix demo engine e2e\n' >"$work/engine/data/engine_info.txt"
token=$("$ctl" token)

# The test closes the window itself once it has seen it; the engine's own auto-close is only a
# safety net for a window that never shows up, well past any start-up delay on a busy machine.
QUELLIX_DEMO_ENGINE_AUTO_CLOSE_MS=45000 "$work/engine/Quellix.exe" --launcher-token="$token" \
  --preset=glass3d --launcher-dir="$work" >"$work/engine.log" 2>&1 &
engine_pid=$!

# Looks for the window for as long as the engine runs. The window list is taken into a
# variable first: a grep that stops reading early would fail the pipe under pipefail.
seen=no
window=""
while kill -0 "$engine_pid" 2>/dev/null; do
  windows=$(xdotool search --name '^Quellix demo engine e2e$' 2>/dev/null) || windows=""
  if [ -n "$windows" ]; then
    seen=yes
    window=${windows%%$'\n'*}
    break
  fi
  sleep 0.1
done
# Closed as a user closes it: the engine is asked (WM_DELETE_WINDOW) and closes the window itself.
# Destroying the window from outside pulls it away under an engine that may still be drawing.
if [ -n "$window" ] && ! "$close_window" "$window"; then
  echo "FAIL: could not ask the engine's window to close"
  exit 1
fi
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
