#!/usr/bin/env bash
# Foundation benchmarks against their baselines, printed as ratios (not pass/fail):
#   hashing  ComputeFileSha256 over a 1 GiB file vs `openssl dgst -sha256`   (goal >= 0.95)
#   extract  ExtractZipToDirectory of a ~500 MB, 5,000-file zip vs `unzip -o -q` (goal >= 1.0)
#   verify   VerifyChecksums over a 10,000-file tree: metadata mode vs 20 ms (goal <= 1.0),
#            full mode vs `openssl dgst -sha256` over the same files       (goal <= 1.1)
# Builds a release tree in build/bench; the data lives in a temporary folder (about 2.5 GB at
# its largest, set TMPDIR to move it) that is removed at the end. Name sections to run only
# those: bench/run_foundation.sh [hashing] [extract] [verify]
set -euo pipefail
sections=" ${*:-hashing extract verify} "
want() { [[ $sections == *" $1 "* ]]; }
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/bench"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLIX_BUILD_TESTS=OFF \
  -DQUELLIX_BUILD_UI=OFF >/dev/null
cmake --build "$build" --target quellix_hashing_bench quellix_extract_bench quellix_verify_bench \
  -j "$(nproc)" >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
now() { date +%s.%N; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a - b }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
# best_of RUNS COMMAND...: the shortest wall time of RUNS runs, in seconds.
best_of() {
  local runs=$1 best="" start took
  shift
  for ((i = 0; i < runs; i++)); do
    start=$(now)
    "$@" >/dev/null
    took=$(minus "$(now)" "$start")
    if [ -z "$best" ] || less "$took" "$best"; then best=$took; fi
  done
  echo "$best"
}
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Other work on the machine skews every figure; say how busy it was.
load() { echo "(load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"; }

bench_hashing() {
  echo "== hashing: 1 GiB file $(load)"
  head -c 1073741824 /dev/urandom >"$data/big.bin"
  openssl dgst -sha256 "$data/big.bin" >/dev/null  # warm the page cache
  ours=$("$build/bench/hashing/quellix_hashing_bench" "$data/big.bin" 3 | field seconds)
  theirs=$(best_of 3 openssl dgst -sha256 "$data/big.bin")
  echo "ComputeFileSha256 ${ours}s, openssl dgst ${theirs}s"
  echo "hashing throughput ratio (ours/openssl, goal >= 0.95): $(ratio "$theirs" "$ours")"
  rm -f "$data/big.bin"
}

bench_extract() {
  echo "== extract: ~500 MB zip of 5,000 files $(load)"
  # Each file: 100 KiB of random bytes (incompressible, like packed assets) then 4 KiB of text.
  mkdir -p "$data/parts" "$data/tree"
  head -c $((5000 * 102400)) /dev/urandom | split -b 102400 -a 4 -d - "$data/parts/r"
  # (yes ends on the broken pipe once head has enough; that is not a failure here)
  { yes "quellix engine data line 0123456789 abcdefghijklmnopqrstuvwxyz" || true; } |
    head -c $((5000 * 4096)) |
    split -b 4096 -a 4 -d - "$data/parts/t"
  for ((i = 0; i < 5000; i++)); do
    n=$(printf '%04d' "$i")
    d="$data/tree/dir$((i / 100))"
    mkdir -p "$d"
    cat "$data/parts/r$n" "$data/parts/t$n" >"$d/file$n.bin"
  done
  rm -rf "$data/parts"
  (cd "$data/tree" && zip -q -r "$data/package.zip" .)
  rm -rf "$data/tree"
  echo "archive: $(du -m "$data/package.zip" | cut -f1) MB"
  unzip_once() {
    rm -rf "$data/unzip" && mkdir "$data/unzip" && sync
    local start
    start=$(now)
    unzip -o -q "$data/package.zip" -d "$data/unzip"
    minus "$(now)" "$start"
  }
  theirs=""
  for _ in 1 2 3; do
    t=$(unzip_once)
    if [ -z "$theirs" ] || less "$t" "$theirs"; then theirs=$t; fi
  done
  rm -rf "$data/unzip"
  ours=$("$build/bench/extract/quellix_extract_bench" "$data/package.zip" "$data/ours" 3 |
    field seconds)
  rm -rf "$data/ours" "$data/package.zip"
  echo "ExtractZipToDirectory ${ours}s, unzip -o -q ${theirs}s"
  echo "extraction speed ratio (ours/unzip, goal >= 1.0): $(ratio "$theirs" "$ours")"
}

bench_verify() {
  echo "== verify: 10,000-file tree $(load)"
  mkdir -p "$data/engine"
  head -c $((10000 * 8192)) /dev/urandom | split -b 8192 -a 4 -d - "$data/engine/f"
  for ((d = 0; d < 100; d++)); do
    dd=$(printf '%02d' "$d")
    mkdir "$data/engine/d$dd"
    mv "$data/engine/f$dd"?? "$data/engine/d$dd/"
  done
  (cd "$data/engine" && find d* -type f -print0 | sort -z | xargs -0 sha256sum >checksums.txt)
  list_hash() { (cd "$data/engine" && find d* -type f -print0 | xargs -0 openssl dgst -sha256); }
  fast=$("$build/bench/verify/quellix_verify_bench" "$data/engine" fast 11 | field seconds)
  full=$("$build/bench/verify/quellix_verify_bench" "$data/engine" full 5 | field best)
  theirs=$(best_of 3 list_hash)
  echo "metadata mode ${fast}s median (budget 0.020s), full mode ${full}s best, openssl dgst ${theirs}s best"
  echo "metadata mode ratio (ours/20 ms, goal <= 1.0): $(ratio "$fast" 0.020)"
  echo "full mode ratio (ours/openssl, goal <= 1.1): $(ratio "$full" "$theirs")"
}

want hashing && bench_hashing
want extract && bench_extract
want verify && bench_verify
echo "done"
