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

# Only GoogleTest cases are watched: they announce their start, so a case that has printed nothing
# long after its launch never reached its own code.
is_test_case=false
for argument in "$@"; do
  case "$argument" in --gtest_filter=*) is_test_case=true ;; esac
done
if ! $is_test_case; then
  exec wine "$@"
fi

# On a busy machine Wine's start-up of a program can, rarely, stall before the program's main()
# ever runs. Such a start is ended (with a picture of the prefix's processes for the log) and
# made once more. A case that started and then hung is never repeated: that is the program's own
# fault and fails as it is.
start_limit=${QUELLIX_WINE_START_LIMIT:-40}
# GoogleTest writes and flushes this banner before the first case runs.
started_mark='[==========] Running'
output=$(mktemp "${TMPDIR:-/tmp}/quellix-wine-run-XXXXXX")
child=""
finish() {
  [ -n "$child" ] && kill -KILL "$child" 2>/dev/null || true
  rm -f "$output"
}
trap finish EXIT
trap 'exit 143' TERM INT

for attempt in 1 2; do
  : >"$output"
  wine "$@" >"$output" 2>&1 &
  child=$!
  # Tenths of a second since the launch; once the banner is there, the case is simply awaited.
  waited=0
  stalled=false
  while kill -0 "$child" 2>/dev/null && ! grep -qF "$started_mark" "$output"; do
    if [ "$waited" -ge "$((start_limit * 10))" ]; then
      stalled=true
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  if ! $stalled; then
    status=0
    wait "$child" || status=$?
    child=""
    cat "$output"
    exit "$status"
  fi
  echo "wine_run: $1 did not reach main() within ${start_limit} s (start ${attempt} of 2);" \
    "Wine processes of this prefix:" >&2
  ps -eo pid,ppid,stat,etimes,wchan:24,args | grep -E '^ *PID|wine|\.exe' | grep -v grep >&2 || true
  cat "$output" >&2
  kill -KILL "$child" 2>/dev/null || true
  wait "$child" 2>/dev/null || true
  child=""
done
echo "wine_run: Wine did not start $1 twice in a row" >&2
exit 124
