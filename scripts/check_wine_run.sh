#!/usr/bin/env bash
# Checks cmake/windows/wine_run.sh, CTest's emulator for the Windows build, against a stand-in
# `wine` that plays each kind of test program: one that passes, fails, stalls before its start or
# after its summary (also after a failed case), repeats its rounds, leaves a process holding its
# output, hangs after its start, or is no GoogleTest program at all. The hanging cases run under a
# real CTest so that its time-out ends the emulator the way it does in the Windows stage.
#   bash scripts/check_wine_run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
wine_run="$(pwd)/cmake/windows/wine_run.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quellix-wine-run-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/prefix" "$work/tmp" "$work/ctest"

# The stand-in program: its behaviour is the first argument; every start is counted.
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
echo "$$" >>"$STAND_IN_STARTS"
banner='[==========] Running 1 test from 1 test suite.'
summary='[==========] 1 test from 1 test suite ran. (0 ms total)'
case "$1" in
  pass) echo "$banner"; printf 'odd \001\377 bytes\n'; echo "to stderr" >&2; exit 0 ;;
  fail) echo "$banner"; echo "[  FAILED  ] Case"; exit 1 ;;
  code) echo "$banner"; exit 3 ;;
  plain) echo "no banner here"; exit 5 ;;
  stall-once)
    if [ "$(wc -l <"$STAND_IN_STARTS")" -eq 1 ]; then exec sleep 1000; fi
    echo "$banner"; echo "second start ran"; exit 0 ;;
  hang) echo "$banner"; echo "last words before the hang"; exec sleep 1000 ;;
  slow) echo "$banner"; sleep 2; echo "$summary"; echo "slow case done"; exit 0 ;;
  exit-stall-once)
    echo "$banner"; echo "$summary"; echo "[  PASSED  ] 1 test."
    if [ "$(wc -l <"$STAND_IN_STARTS")" -eq 1 ]; then exec sleep 1000; fi
    echo "second run ended"; exit 0 ;;
  exit-stall) echo "$banner"; echo "$summary"; exec sleep 1000 ;;
  crlf-exit-stall-once)
    printf '%s\r\n' "$banner" "$summary" "[  PASSED  ] 1 test."
    if [ "$(wc -l <"$STAND_IN_STARTS")" -eq 1 ]; then exec sleep 1000; fi
    printf 'second run ended\r\n'; exit 0 ;;
  fail-then-exit-stall)
    echo "$banner"; echo "[  FAILED  ] A.B (5 ms)"; echo "$summary"; echo "[  PASSED  ] 0 tests."
    echo "[  FAILED  ] 1 test, listed below:"; echo "[  FAILED  ] A.B"
    if [ "$(wc -l <"$STAND_IN_STARTS")" -eq 1 ]; then exec sleep 1000; fi
    exit 0 ;;
  exit-stall-then-hang)
    if [ "$(wc -l <"$STAND_IN_STARTS")" -eq 1 ]; then echo "$banner"; echo "$summary"; exec sleep 1000; fi
    echo "$banner"; echo "second run hangs"; exec sleep 1000 ;;
  holder)
    # As Wine's own services do when a program is the first of a fresh server: a process that
    # outlives the program keeps the program's output open.
    sleep 25 >/dev/null &
    echo "$!" >>"$STAND_IN_HOLDERS"
    echo "$banner"; echo "$summary"; echo "[  PASSED  ] 1 test."; exit 0 ;;
  plain-holder)
    sleep 25 >/dev/null &
    echo "$!" >>"$STAND_IN_HOLDERS"
    sleep 25 &
    echo "$!" >>"$STAND_IN_HOLDERS"
    echo "listed on stdout"; echo "said on stderr" >&2; exit 7 ;;
  repeated)
    echo "$banner"; echo "$summary"; echo "Repeating all tests (iteration 2) . . ."
    echo "$banner"; sleep 3; echo "$summary"; echo "all iterations ran"; exit 0 ;;
esac
exit 99
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"

export PATH="$work/bin:$PATH" QUELLIX_WINEPREFIX="$work/prefix" TMPDIR="$work/tmp"
export STAND_IN_STARTS="$work/starts" QUELLIX_WINE_START_LIMIT=1 QUELLIX_WINE_EXIT_LIMIT=1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
starts() { wc -l <"$STAND_IN_STARTS"; }
no_stand_in_left() { # $1: case name
  local pid
  for pid in $(cat "$STAND_IN_STARTS"); do
    if kill -0 "$pid" 2>/dev/null && ! grep -q '^Z' <(ps -o stat= -p "$pid"); then
      fail "$1: the program ($pid) still runs after the emulator ended"
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
}

# case, arguments after the program, expected status, expected output (a fixed string), starts
while IFS='|' read -r name gtest status expected expected_starts; do
  : >"$STAND_IN_STARTS"
  actual_status=0
  actual=$(bash "$wine_run" "$name" $gtest 2>&1) || actual_status=$?
  [ "$actual_status" -eq "$status" ] || fail "$name: status $actual_status, expected $status"
  grep -qF -- "$expected" <<<"$actual" || fail "$name: output lacks '$expected': $actual"
  [ "$(starts)" -eq "$expected_starts" ] || fail "$name: started $(starts) times"
  no_stand_in_left "$name"
done <<'EOF'
pass|--gtest_filter=A.B|0|to stderr|1
fail|--gtest_filter=A.B|1|[  FAILED  ] Case|1
code|--gtest_filter=A.B|3|[==========] Running|1
plain||5|no banner here|1
stall-once|--gtest_filter=A.B|0|second start ran|2
slow|--gtest_filter=A.B|0|slow case done|1
exit-stall-once|--gtest_filter=A.B|0|second run ended|2
exit-stall|--gtest_filter=A.B|124|stalled exit-stall twice|2
crlf-exit-stall-once|--gtest_filter=A.B|0|second run ended|2
fail-then-exit-stall|--gtest_filter=A.B|1|[  FAILED  ] A.B|1
repeated|--gtest_filter=A.B --gtest_repeat=2|0|all iterations ran|1
EOF
# A process that outlives the program and holds its output does not hold up the result.
: >"$STAND_IN_STARTS"
export STAND_IN_HOLDERS="$work/holders"
actual_status=0
actual=$(timeout -s KILL 15 bash "$wine_run" holder --gtest_filter=A.B 2>&1) || actual_status=$?
[ "$actual_status" -eq 0 ] || fail "holder: status $actual_status, expected 0"
grep -qF -- "[  PASSED  ] 1 test." <<<"$actual" || fail "holder: output lacks the result: $actual"
# The same for a program that is no test case (test discovery): its standard output and error
# stay apart.
: >"$STAND_IN_STARTS"
actual_status=0
started=$SECONDS
actual=$(timeout -s KILL 15 bash "$wine_run" plain-holder 2>"$work/stderr") || actual_status=$?
[ $((SECONDS - started)) -lt 10 ] || fail "plain-holder: held up $((SECONDS - started)) s"
[ "$actual_status" -eq 7 ] || fail "plain-holder: status $actual_status, expected 7"
[ "$actual" = "listed on stdout" ] || fail "plain-holder: standard output is '$actual'"
[ "$(cat "$work/stderr")" = "said on stderr" ] ||
  fail "plain-holder: standard error is '$(cat "$work/stderr")'"
for pid in $(cat "$STAND_IN_HOLDERS"); do kill "$pid" 2>/dev/null || true; done

# Odd bytes reach the output as they were written.
: >"$STAND_IN_STARTS"
bash "$wine_run" pass --gtest_filter=A.B 2>/dev/null | grep -qaF $'odd \001\377 bytes' ||
  fail "pass: odd bytes changed"

# ctest_case NAME TIMEOUT: runs the emulator on the stand-in program NAME as a CTest test with
# that time-out, and prints CTest's log.
ctest_case() {
  rm -rf "$work/ctest/build"
  cat >"$work/ctest/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(wine_run_check NONE)
enable_testing()
add_test(NAME $1 COMMAND bash "$wine_run" $1 --gtest_filter=A.B)
set_tests_properties($1 PROPERTIES TIMEOUT $2)
EOF
  cmake -S "$work/ctest" -B "$work/ctest/build" >/dev/null
  (cd "$work/ctest/build" && ctest --output-on-failure 2>&1) || true
}
# nothing_left NAME: no stand-in program and no file of the emulator's outlives the case.
nothing_left() {
  sleep 1
  no_stand_in_left "$1"
  [ -z "$(ls -A "$work/tmp")" ] || fail "$1: left files behind: $(ls -A "$work/tmp")"
}

# A case that hangs after its start: CTest's time-out ends it; it is not started again, its
# output so far is in CTest's log, and nothing is left behind.
: >"$STAND_IN_STARTS"
log=$(ctest_case hang 4)
grep -q 'Timeout' <<<"$log" || fail "hang: not ended by the time-out: $log"
grep -qF 'last words before the hang' <<<"$log" || fail "hang: output lost at the time-out: $log"
[ "$(starts)" -eq 1 ] || fail "hang: started $(starts) times"
nothing_left hang

# CTest's time-out ends the emulator while it runs a program once more after an exit stall: both
# runs' output is in the log and nothing is left behind.
: >"$STAND_IN_STARTS"
log=$(ctest_case exit-stall-then-hang 5)
grep -q 'Timeout' <<<"$log" || fail "retry: not ended by the time-out: $log"
grep -qF 'run 1 of 2' <<<"$log" || fail "retry: the stall is not in the log: $log"
grep -qF 'second run hangs' <<<"$log" || fail "retry: second run's output lost: $log"
[ "$(starts)" -eq 2 ] || fail "retry: started $(starts) times"
nothing_left retry

if [ "$failures" -ne 0 ]; then
  echo "wine_run.sh: $failures check(s) failed" >&2
  exit 1
fi
echo "wine_run.sh: all checks passed"
