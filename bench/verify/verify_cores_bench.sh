#!/usr/bin/env bash
# The full check of an installed engine (`quellixctl verify DIR`, which hashes on every core)
# against `openssl dgst -sha256` over the same files on one core, each run as a whole process,
# in pairs taken in turn so a change in the machine's load hits both sides alike. Prints the
# median of the pairs' speed-ups (openssl time / ours); the goal is at least 1.8 on two cores.
# The tree (large files and many small ones, with its "checksums.txt") is made in a temporary
# folder and hashed once before timing, so both sides read from the page cache.
# Usage: bench/verify/verify_cores_bench.sh [MIB_TOTAL] [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/../.."
total_mib=${1:-512}
pairs=${2:-7}
build=build/bench-install
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLIX_BUILD_UI=OFF >/dev/null
cmake --build "$build" --target quellixctl -j2 >/dev/null
ctl="$build/tools/quellixctl/quellixctl"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/engine"
# Seven eighths of the bytes in 8 MiB files, the rest in 32 KiB ones.
large=$((total_mib * 7 / 8 / 8))
small=$((total_mib / 8 * 32))
mkdir -p "$tree/paks" "$tree/small"
for ((i = 0; i < large; i++)); do head -c $((8 << 20)) /dev/urandom >"$tree/paks/p$i.pak"; done
head -c $((small * 32768)) /dev/urandom | split -b 32768 -a 5 -d - "$tree/small/s"
(cd "$tree" && find . -type f ! -name checksums.txt -printf '%P\n' | sort |
  xargs -d '\n' sha256sum >checksums.txt)
theirs() { (cd "$tree" && find . -type f ! -name checksums.txt -print0 |
  xargs -0 openssl dgst -sha256 >/dev/null); }
ours() { "$ctl" verify "$tree" >/dev/null; }
theirs
ours || { echo "the check failed on an intact tree" >&2; exit 1; }
echo "tree: $large files of 8 MiB, $small of 32 KiB; $(nproc) cores"

now_ns() { date +%s%N; }
speedups=()
for ((run = 1; run <= pairs; run++)); do
  t0=$(now_ns); ours; t1=$(now_ns); theirs; t2=$(now_ns)
  ours_ms=$(((t1 - t0) / 1000000))
  theirs_ms=$(((t2 - t1) / 1000000))
  speedups+=("$(awk -v o="$ours_ms" -v t="$theirs_ms" 'BEGIN {printf "%.3f", t / o}')")
  echo "pair $run: quellixctl verify ${ours_ms} ms, openssl dgst ${theirs_ms} ms," \
    "speed-up ${speedups[-1]}, load $(cut -d' ' -f1-3 /proc/loadavg)"
done
median=$(printf '%s\n' "${speedups[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median speed-up of the full check over openssl dgst on one core: $median (goal >= 1.8)"
