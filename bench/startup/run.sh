#!/usr/bin/env bash
# Builds the launcher as released but with its developer switches (the release-bench preset, for
# measuring only; the shipped release preset has no --report-load, and the benchmark would time
# out on it) and runs the start-up benchmark. Arguments go to quellix_startup_bench, e.g.
#   bench/startup/run.sh --runs 11 load memory
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release-bench >/dev/null
cmake --build --preset release-bench --target quellix_startup_bench -j2 >/dev/null
build/release-bench/bench/startup/quellix_startup_bench "$@"
