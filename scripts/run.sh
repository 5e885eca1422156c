#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the launcher, creates the sample engine releases,
# starts the local service and starts the launcher against it. Stopping this command (Ctrl-C, or
# closing the launcher's window) stops everything it started.
#   scripts/run.sh [--for SECONDS]    (--for: stop by itself after that long, for unattended runs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

run_for=""
if [ "${1:-}" = "--for" ] && [ -n "${2:-}" ]; then run_for=$2; fi

bash scripts/bootstrap.sh
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc)" --target QuellixLauncher quellixctl quellix_demo_engine_program

out=$root/out
quellixctl=$root/build/debug/tools/quellixctl/quellixctl
bash scripts/make_sample_releases.sh "$out/releases" "$root/build/debug"

# The launcher installs the engine beside itself, so it runs from its own install folder.
install=$out/install
mkdir -p "$install"
cp -f build/debug/launcher/app/QuellixLauncher "$install/"

started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=8787
if curl -s -o /dev/null "http://127.0.0.1:$port/releases/version.json"; then
  echo "run: something already listens on 127.0.0.1:$port; stop it first" >&2
  exit 1
fi
(cd tools/devservice && exec node src/main.js --releases "$out/releases" \
  --data "$out/devservice-data" --codes-file "$out/verification-codes.txt") >"$out/devservice.log" 2>&1 &
started+=($!)
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/releases/version.json" && break
  sleep 0.1
done
echo "run: local service on http://127.0.0.1:$port (log: out/devservice.log; sign-up codes appear in out/verification-codes.txt)"

if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
  started+=($!)
  sleep 1
  export DISPLAY=$display
  DISPLAY=$display openbox >/dev/null 2>&1 &
  started+=($!)
  # Keeps a current picture of the virtual screen.
  (while sleep 3; do import -display "$display" -window root "$out/screen.png.tmp.png" 2>/dev/null &&
    mv -f "$out/screen.png.tmp.png" "$out/screen.png"; done) &
  started+=($!)
  echo "run: no display here, so the launcher runs on the virtual display $display."
  echo "run: a screenshot of it is saved every 3 s to out/screen.png;"
  echo "run: to watch it live, install x11vnc and run: x11vnc -display $display"
fi

# Machines without a GPU the releases are built for (every virtual machine) get a stand-in one.
launcher_args=()
report=$("$quellixctl" env --base "$install")
vendor=$(printf '%s' "$report" | sed -n 's/.*"gpuVendor":"\([^"]*\)".*/\1/p')
arch=$(printf '%s' "$report" | sed -n 's/.*"gpuSmArch":\([0-9]*\).*/\1/p')
case "$vendor:$arch" in
  AMD:* | Intel:* | NVIDIA:61 | NVIDIA:75 | NVIDIA:86 | NVIDIA:89 | NVIDIA:120) ;;
  *)
    launcher_args+=("--stand-in-gpu=NVIDIA:NVIDIA GeForce RTX 4070:89")
    echo "run: this machine reports GPU '$vendor' (architecture ${arch:-0}), which no release supports;"
    echo "run: the launcher stands in an NVIDIA GeForce RTX 4070 (architecture 89) for this run."
    ;;
esac

echo "run: starting the launcher from out/install (its log: out/install/downloader.log)"
"$install/QuellixLauncher" "${launcher_args[@]}" &
launcher=$!
started+=("$launcher")
if [ -n "$run_for" ]; then
  (sleep "$run_for"; kill "$launcher" 2>/dev/null) &
  started+=($!)
fi
wait "$launcher" || true
echo "run: the launcher has ended; stopping the local service"
