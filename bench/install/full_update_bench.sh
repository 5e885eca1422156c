#!/usr/bin/env bash
# A full engine update of about 1 GiB on loopback (download, extract, verify, swap; the swap's
# grace period set to 0) against the same work done by standard tools one after the other:
# curl -s -o, unzip -q, openssl dgst -sha256 over the extracted files. Ours hashes while it
# extracts and spreads the work over the cores, so the goal is a ratio of at most 0.45 of the
# tools' sum. The machine's load is printed beside the figures. Usage: bench/install/full_update_bench.sh [MIB_TOTAL] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/install/common.sh
total_mib=${1:-1024}
runs=${2:-3}
bench_build

work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$work"' EXIT
files=64
make_tree "$work/new" $files $((total_mib / files)) new
(cd "$work/new" && zip -q -r -1 "$work/package.zip" .)
sha=$(sha256sum "$work/package.zip" | cut -d' ' -f1)
start_server "$work/package.zip"
echo "package: $(du -m "$work/package.zip" | cut -f1) MiB, $files files + manifest, served at $url"

# Each side starts right after 2 GiB were written and deleted. A virtual machine may hand memory
# freed a few seconds earlier back to its host, and writing into such memory is several times
# slower than into memory freed just now; without this, whichever side runs right after the other
# deleted its files would get the faster memory.
free_memory_just_now() {
  head -c 2G /dev/zero >"$work/scratch"
  rm -f "$work/scratch"
}

ours=()
tools=()
for ((run = 1; run <= runs; run++)); do
  # Ours: an update over an installed engine of the same size.
  rm -rf "$work/install"
  mkdir -p "$work/install"
  cp -r "$work/new" "$work/install/engine"
  rm -rf "$work/tools"
  sync
  free_memory_just_now
  line=$("$driver" --base "$work/install" --url "$url" --sha256 "$sha" --version 2.0.0 \
    --grace-ms 0 2>"$work/phases")
  case "$line" in *result=ok*) ;; *) echo "update failed: $line" >&2; exit 1 ;; esac
  ours+=("$(sed -n 's/.*elapsed_ms=\([0-9.]*\).*/\1/p' <<<"$line")")

  # The tools, one after the other.
  mkdir -p "$work/tools"
  free_memory_just_now
  t0=$(now_ms)
  curl -s -o "$work/tools/package.zip" "$url"
  unzip -q "$work/tools/package.zip" -d "$work/tools/out"
  (cd "$work/tools/out" && find . -type f -print0 | xargs -0 openssl dgst -sha256 >/dev/null)
  tools+=("$(($(now_ms) - t0))")
  echo "run $run: ours ${ours[-1]} ms, tools ${tools[-1]} ms, load $(cut -d' ' -f1-3 /proc/loadavg)"
  # When each state of ours began.
  sed 's/^ */    /' "$work/phases"
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_tools=$(median "${tools[@]}")
awk -v o="$m_ours" -v t="$m_tools" \
  'BEGIN {printf "median: ours %.0f ms, curl+unzip+openssl %.0f ms, ratio %.2f (goal <= 0.45)\n", o, t, o / t}'
