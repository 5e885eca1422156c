#!/usr/bin/env bash
# Builds and runs the download benchmark in a release build: download with its SHA-256 check
# against curl alone (as a time ratio), peak
# memory, and the SIGKILL resume run. Extra arguments go to download_bench
# (e.g. --size-mib 256 --kills 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLIX_BUILD_UI=OFF >/dev/null
cmake --build "$build" --target download_bench quellixctl -j2
"$build/bench/download/download_bench" "$@"
