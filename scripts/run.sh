#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and shows what quellixctl can do.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc)"
build/debug/tools/quellixctl/quellixctl help
