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
# Nor is anything run through a pipe: the first program of a fresh Wine server hands its output on
# to Wine's own services, which outlive it, and a reader of a pipe would wait for them. The output
# goes into unlinked files, passed on once the program has ended, standard output and error apart
# (test discovery reads standard output).
if ! $is_test_case; then
  out=$(mktemp "${TMPDIR:-/tmp}/quellix-wine-out-XXXXXX")
  err=$(mktemp "${TMPDIR:-/tmp}/quellix-wine-err-XXXXXX")
  exec 5<>"$out" 6<>"$err"
  rm -f "$out" "$err"
  status=0
  wine "$@" >>/dev/fd/5 2>>/dev/fd/6 5>&- 6>&- || status=$?
  cat <&5
  cat <&6 >&2
  exit "$status"
fi

# On a busy machine Wine can, rarely, stall a program before its main() ever runs, or after the
# program has printed its last line, while the process ends. Such a run is ended (with a picture
# of the Wine processes for the log) and made once more; a second stall fails. A case that
# started and then hung before its summary, or reported a failure before its exit stalled, is never
# repeated: that is the program's own fault and fails as it is.
start_limit=${QUELLIX_WINE_START_LIMIT:-40}
exit_limit=${QUELLIX_WINE_EXIT_LIMIT:-20}
# GoogleTest writes and flushes this banner before the first case runs, and the summary line
# after the last case and the environment's tear-down; only the pass/fail lines follow it.
started_mark='[==========] Running'
summary_pattern='^\[==========\] .* ran\.'
child=""
finish() { [ -n "$child" ] && kill -KILL "$child" 2>/dev/null || true; }
trap finish EXIT
trap 'exit 143' TERM INT

for attempt in 1 2; do
  # The program writes into a copy that is watched for the banner and the summary, and the copy
  # is passed on as it grows (CTest's time-out kills this script with SIGKILL and keeps only what
  # it read by then) until the program has ended; no pipe, for the reason above. The copy is
  # unlinked at once: nothing is left behind, however this script ends; /dev/fd/3 still reaches
  # it.
  output=$(mktemp "${TMPDIR:-/tmp}/quellix-wine-run-XXXXXX")
  exec 3<>"$output"
  rm -f "$output"
  wine "$@" >>/dev/fd/3 2>&1 3>&- &
  child=$!
  tail -c +1 -s 0.1 -f --pid="$child" /dev/fd/3 &
  copier=$!
  # Tenths of a second since the launch, then since the summary.
  waited=0
  stall=""
  while kill -0 "$child" 2>/dev/null && ! grep -qF "$started_mark" /dev/fd/3; do
    if [ "$waited" -ge "$((start_limit * 10))" ]; then
      stall="did not reach main() within ${start_limit} s"
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  waited=0
  while [ -z "$stall" ] && kill -0 "$child" 2>/dev/null; do
    # With --gtest_repeat a summary ends every round and the next round's banner follows it: only
    # a summary that is the last such line means the program is done. Only the pass/fail lines
    # follow a summary, so the output's end is enough; all of it would be read ten times a second.
    last_mark=$(tail -c 65536 /dev/fd/3 | grep -a '^\[==========\]' | tail -n 1) || true
    if [[ $last_mark =~ $summary_pattern ]]; then
      if [ "$waited" -ge "$((exit_limit * 10))" ]; then
        stall="printed its summary but did not end within ${exit_limit} s"
        break
      fi
      waited=$((waited + 1))
    else
      waited=0
    fi
    sleep 0.1
  done
  if [ -z "$stall" ]; then
    status=0
    wait "$child" || status=$?
    child=""
    # All of the output is out before the status is.
    wait "$copier" 2>/dev/null || true
    exit "$status"
  fi
  echo "wine_run: $1 ${stall} (run ${attempt} of 2); Wine processes:" >&2
  ps -eo pid,ppid,stat,etimes,wchan:24,args | grep -E '^ *PID|wine|\.exe' | grep -v grep >&2 || true
  kill -KILL "$child" 2>/dev/null || true
  wait "$child" 2>/dev/null || true
  child=""
  wait "$copier" 2>/dev/null || true
  # A run that reported a failed case has its result: running it again could only hide it.
  if grep -qa '^\[  FAILED  \]' /dev/fd/3; then
    echo "wine_run: $1 reported a failure; not run again" >&2
    exit 1
  fi
done
echo "wine_run: Wine stalled $1 twice in a row" >&2
exit 124
