#!/usr/bin/env bash
# Creates the sample engine releases that the local service serves:
#   scripts/make_sample_releases.sh OUT_DIR [BUILD_DIR]
# OUT_DIR receives version.json and packages/: for each machine variant (trt8, trt10, dml, intel)
# the full packages of the demo engine 1.0.0 and 1.1.0 and the delta from 1.0.0 to 1.1.0.
# BUILD_DIR (default build/debug) must hold a configured build; quellixctl and the demo engine
# are built there when missing. Running it again gives byte-identical packages.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OUT_DIR [BUILD_DIR]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
build=${2:-$root/build/debug}

if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "$0: no configured build in $build (run: cmake --preset debug)" >&2
  exit 1
fi
cmake --build "$build" --target quellixctl quellix_demo_engine_program >/dev/null
quellixctl="$build/tools/quellixctl/quellixctl"
engine="$build/tools/demo-engine/Quellix.exe"

mkdir -p "$out"
out=$(cd "$out" && pwd)
trees=$(mktemp -d)
trap 'rm -rf "$trees"' EXIT
bash "$root/tools/demo-engine/make_trees.sh" "$engine" "$trees" >/dev/null

# A fresh release list; packages of earlier runs are replaced.
rm -f "$out/version.json"
rm -f "$out"/packages/Quellix-*.zip

changelog_100='Demo engine 1.0.0
- First release of the demo engine
- Presets: glass3d, shutter3d, anaglyph'
changelog_110='Demo engine 1.1.0
- Depth-aware stereo separation
- New presets: depthonly, sbs_lite
- Legacy depth model removed'

for variant in trt8 trt10 dml intel; do
  "$quellixctl" pack full --from "$trees/1.0.0" --version 1.0.0 --variant "$variant" \
    --releases "$out" --published-at 2026-01-15T12:00:00Z --changelog "$changelog_100"
  "$quellixctl" pack full --from "$trees/1.1.0" --version 1.1.0 --variant "$variant" \
    --releases "$out" --published-at 2026-03-01T12:00:00Z --changelog "$changelog_110"
  "$quellixctl" pack delta --base "$trees/1.0.0" --base-version 1.0.0 --from "$trees/1.1.0" \
    --version 1.1.0 --variant "$variant" --releases "$out"
done
echo "sample releases in $out"
