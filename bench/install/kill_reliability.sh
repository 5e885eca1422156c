#!/usr/bin/env bash
# Kills a full engine update with SIGKILL at random moments across download, extraction,
# verification and swap, and checks what is left after each kill: the engine folder must hold
# the complete old tree or the complete new tree, or - only when the kill fell between the two
# renames of the swap - be absent with the complete new tree in engine_staging and the old one in
# engine_old. A mixed tree fails the run. The swap's grace period is shortened for this run.
# Usage: bench/install/kill_reliability.sh [KILLS] [MIB_TOTAL]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/install/common.sh
kills=${1:-30}
total_mib=${2:-256}
grace_ms=300
bench_build

work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null || true; rm -rf "$work"' EXIT

# Old and new engine: overlapping names, new contents, files added and removed.
make_tree "$work/old" 40 $((total_mib / 48)) old
make_tree "$work/new" 48 $((total_mib / 48)) new
(cd "$work/new" && zip -q -r -1 "$work/package.zip" .)
sha=$(sha256sum "$work/package.zip" | cut -d' ' -f1)
printf '1.0.0' >"$work/old/version.txt"
printf 'bench' >"$work/old/variant.txt"
cp -r "$work/new" "$work/new_stamped"
printf '2.0.0' >"$work/new_stamped/version.txt"
printf 'bench' >"$work/new_stamped/variant.txt"
old_ref=$(tree_digest "$work/old")
new_ref=$(tree_digest "$work/new_stamped")
start_server "$work/package.zip"

reset_install() {
  rm -rf "$work/install"
  mkdir -p "$work/install"
  cp -r "$work/old" "$work/install/engine"
  sync
}

# Where each phase starts in the log, in order; the last entry ends the run.
markers=('Starting download from' 'Extracting from' 'Extraction HRESULT' '\[UpdatePaths\] Waiting'
  'Update succeeded\.')
phases=(download extraction verification swap)

# wait_for_marker PATTERN PID: polls the install's log until the line appears or PID has ended.
wait_for_marker() {
  while ! grep -q "$1" "$work/install/downloader.log" 2>/dev/null; do
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.01
  done
}

# One uninterrupted run measures how long each phase lasts.
reset_install
driver_args=(--base "$work/install" --url "$url" --sha256 "$sha" --version 2.0.0 --variant bench
  --grace-ms $grace_ms)
"$driver" "${driver_args[@]}" >/dev/null 2>&1 &
pid=$!
starts=()
for m in "${markers[@]}"; do
  wait_for_marker "$m" $pid || true
  starts+=("$(now_ms)")
done
wait $pid || { echo "the uninterrupted update failed" >&2; exit 1; }
[ "$(tree_digest "$work/install/engine")" = "$new_ref" ] || { echo "bad new tree" >&2; exit 1; }
durations=()
for i in 0 1 2 3; do durations+=($((starts[i + 1] - starts[i] > 0 ? starts[i + 1] - starts[i] : 1))); done
echo "package $(du -m "$work/package.zip" | cut -f1) MiB; phases download ${durations[0]} ms," \
  "extraction ${durations[1]} ms, verification ${durations[2]} ms, swap ${durations[3]} ms" \
  "(grace ${grace_ms} ms)"

phase_of_log() {
  local log="$work/install/downloader.log"
  if grep -q 'Staging update applied successfully\.' "$log" 2>/dev/null; then echo after-swap
  elif grep -q '\[UpdatePaths\] ' "$log" 2>/dev/null; then echo swap
  elif grep -q 'Extraction HRESULT' "$log" 2>/dev/null; then echo verification
  elif grep -q 'Extracting from' "$log" 2>/dev/null; then echo extraction
  else echo download
  fi
}

classify() {
  local engine="$work/install/engine"
  if [ -d "$engine" ]; then
    local got
    got=$(tree_digest "$engine")
    if [ "$got" = "$old_ref" ]; then echo old
    elif [ "$got" = "$new_ref" ]; then echo new
    else echo MIXED
    fi
  elif [ "$(tree_digest "$work/install/engine_staging")" = "$new_ref" ] &&
    [ "$(tree_digest "$work/install/engine_old")" = "$old_ref" ]; then
    echo swap-window
  else
    echo MIXED
  fi
}

declare -A outcome_count phase_count
for ((k = 1; k <= kills; k++)); do
  reset_install
  # Phases in turn; the kill falls at a random moment inside the chosen one.
  target=$(((k - 1) % 4))
  delay_ms=$(((RANDOM * 32768 + RANDOM) % durations[target]))
  "$driver" "${driver_args[@]}" >/dev/null 2>&1 &
  pid=$!
  wait_for_marker "${markers[target]}" $pid || true
  sleep "$(awk -v d="$delay_ms" 'BEGIN {printf "%.3f", d / 1000}')"
  kill -KILL $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  phase=$(phase_of_log)
  outcome=$(classify)
  outcome_count[$outcome]=$((${outcome_count[$outcome]:-0} + 1))
  phase_count[$phase]=$((${phase_count[$phase]:-0} + 1))
  printf 'kill %2d: %5d ms into %-12s  log shows %-12s -> %s\n' "$k" "$delay_ms" \
    "${phases[target]}" "$phase" "$outcome"
done

echo "phases hit:"
for p in download extraction verification swap after-swap; do
  printf '  %-12s %d\n' "$p" "${phase_count[$p]:-0}"
done
echo "outcomes:"
for o in old new swap-window MIXED; do
  printf '  %-12s %d\n' "$o" "${outcome_count[$o]:-0}"
done
[ "${outcome_count[MIXED]:-0}" -eq 0 ]
