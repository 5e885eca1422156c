#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build/fuzz and runs each for the
# given number of seconds (default 30) from a small seed corpus made here. Exits non-zero when
# a target crashes or a build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
build=build/fuzz
targets=(fuzz_zip_extract fuzz_checksum_manifest)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELLIX_FUZZ=ON -DQUELLIX_BUILD_TESTS=OFF -DQUELLIX_BUILD_UI=OFF \
  -DQUELLIX_SANITIZE=address -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seeds: real archives (stored, deflated, nested, empty entries) and manifests in every form.
seeds="$work/seeds"
mkdir -p "$seeds/zip" "$seeds/manifest" "$work/tree/sub/deeper" "$work/tree/empty"
printf 'abc' >"$work/tree/a.txt"
printf 'hello hello hello hello\n' >"$work/tree/sub/b.txt"
: >"$work/tree/sub/deeper/zero.bin"
(cd "$work/tree" && zip -q -r "$seeds/zip/deflated.zip" . &&
  zip -q -r -0 "$seeds/zip/stored.zip" . &&
  zip -q "$seeds/zip/one.zip" a.txt)
abc=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
printf '%s  a.txt\n%s *sub/b.txt\r\n' "$abc" "$abc" >"$seeds/manifest/forms.txt"
printf '%s\tsub\\b.txt\n\n   \n%s\n' "$abc" "$abc" >"$seeds/manifest/odd.txt"
printf '\xef\xbb\xbf%s  ../outside.txt\n%s  /abs\n%s  version.txt\n' "$abc" "$abc" "$abc" \
  >"$seeds/manifest/hostile.txt"

run() {
  local target=$1 corpus=$2
  mkdir -p "$work/corpus-$target"
  echo "=== $target for ${seconds}s"
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    "$root/$build/fuzz/$corpus/$target" -max_total_time="$seconds" -max_len=65536 \
    -print_final_stats=1 "$work/corpus-$target" "$seeds/$3" 2>"$work/$target.log") || {
    tail -n 60 "$work/$target.log"
    echo "fuzz: $target failed"
    return 1
  }
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$work/$target.log" || true
}

run fuzz_zip_extract zip_extract zip
run fuzz_checksum_manifest checksum_manifest manifest
echo "fuzz: no crashes"
