#!/usr/bin/env bash
# Makes the two versions of the demo engine's tree that the sample releases are packed from.
#   tools/demo-engine/make_trees.sh ENGINE_PROGRAM OUT_DIR
# OUT_DIR/1.0.0 and OUT/1.1.0 are made afresh. From 1.0.0 to 1.1.0 files are changed
# (data/engine_info.txt, data/shaders/stereo.glsl, data/presets/glass3d.cfg), added
# (data/presets/depthonly.cfg, data/presets/sbs_lite.cfg, models/depth_v2.bin) and removed
# (the folder models/legacy, the file notes/changes_1.0.txt). Every byte is deterministic, so
# packing the trees again gives the same packages.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 ENGINE_PROGRAM OUT_DIR" >&2
  exit 2
fi
engine=$1
out=$2
if [ ! -x "$engine" ]; then
  echo "$0: engine program not found or not executable: $engine" >&2
  exit 1
fi

# Incompressible but reproducible bytes: AES-CTR keystream over zeros with a fixed key per name.
pseudo_random() { # NAME SIZE FILE
  local key
  key=$(printf '%s' "$1" | sha256sum | cut -c1-32)
  head -c "$2" /dev/zero |
    openssl enc -aes-128-ctr -K "$key" -iv 00000000000000000000000000000000 -nosalt >"$3"
}

preset() { # FILE NAME MODE SEPARATION
  printf 'name=%s\nmode=%s\nseparation=%s\n' "$2" "$3" "$4" >"$1"
}

common_tree() { # DIR
  local dir=$1
  mkdir -p "$dir/data/shaders" "$dir/data/presets" "$dir/models"
  install -m 0755 "$engine" "$dir/Quellix.exe"
  preset "$dir/data/presets/shutter3d.cfg" shutter3d shutter 0.065
  preset "$dir/data/presets/anaglyph.cfg" anaglyph red-cyan 0.060
  pseudo_random depth_v1 3145728 "$dir/models/depth_v1.bin"
  printf 'Quellix demo engine\nStart it from the Quellix Launcher.\n' >"$dir/readme.txt"
}

rm -rf "$out/1.0.0" "$out/1.1.0"

v1="$out/1.0.0"
common_tree "$v1"
printf 'Quellix demo engine 1.0.0\n' >"$v1/data/engine_info.txt"
printf '// stereo pass, first cut\nvoid main() { gl_FragColor = left(uv); }\n' >"$v1/data/shaders/stereo.glsl"
preset "$v1/data/presets/glass3d.cfg" glass3d polarized 0.060
mkdir -p "$v1/models/legacy" "$v1/notes"
pseudo_random legacy_depth 524288 "$v1/models/legacy/depth_v0.bin"
printf 'legacy model index\n' >"$v1/models/legacy/index.txt"
printf 'First release of the demo engine.\n' >"$v1/notes/changes_1.0.txt"

v2="$out/1.1.0"
common_tree "$v2"
printf 'Quellix demo engine 1.1.0\n' >"$v2/data/engine_info.txt"
printf '// stereo pass with depth-aware separation\nvoid main() { gl_FragColor = mix(left(uv), right(uv), depth(uv)); }\n' >"$v2/data/shaders/stereo.glsl"
preset "$v2/data/presets/glass3d.cfg" glass3d polarized 0.065
preset "$v2/data/presets/depthonly.cfg" depthonly depth 0.000
preset "$v2/data/presets/sbs_lite.cfg" sbs_lite side-by-side 0.050
pseudo_random depth_v2 1048576 "$v2/models/depth_v2.bin"
mkdir -p "$v2/notes"
printf 'Depth-aware stereo; presets depthonly and sbs_lite.\n' >"$v2/notes/changes_1.1.txt"

echo "demo engine trees: $v1 $v2"
