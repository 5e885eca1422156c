#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the debug build, the ASan+UBSan build,
# the TSan build, the page's and the local service's tests, short fuzz runs, and the Windows build
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/bootstrap.sh

jobs=$(nproc)
stage() { printf '\n=== %s ===\n' "$*"; }

stage "debug build and tests"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

stage "ASan + UBSan build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# Window tests run in the debug build only: GTK and WebKit are not built with sanitizers (their
# own allocations show up as leaks). The e2e label marks whole-program tests; these are the unit
# tests that open a real web view.
window_tests='^(WebHostViewTest|ShutdownTest|MainWindowTest)\.'
ctest --preset asan -j "$jobs" -LE e2e -E "$window_tests"

stage "TSan build and threaded tests"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" -LE e2e -E "$window_tests"

for dir in ui tools/devservice; do
  if [ -f "$dir/package.json" ]; then
    stage "$dir tests"
    (cd "$root/$dir" && npm test)
  fi
done

if [ -x scripts/fuzz.sh ]; then
  stage "short fuzz runs"
  bash scripts/fuzz.sh 30
fi

# The Windows x64 build (mingw-w64) and its tests under Wine, in a throw-away Wine prefix; last,
# so that a Wine problem never hides the results of the native stages.
stage "Windows build and tests under Wine"
bash scripts/test_windows.sh

stage "all tests passed"
