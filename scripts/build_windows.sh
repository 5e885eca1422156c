#!/usr/bin/env bash
# Builds the Windows x64 release programs and gathers them in dist/windows/:
# QuellixLauncher.exe (with WebView2Loader.dll beside it), QuellixUpdater.exe and quellixctl.exe.
#   bash scripts/build_windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh --windows
cmake --preset windows-release >/dev/null
nice cmake --build --preset windows-release -j "$(nproc)"
out=dist/windows
rm -rf "$out"
mkdir -p "$out"
build=build/windows-release
for program in launcher/app/QuellixLauncher.exe updater/QuellixUpdater.exe tools/quellixctl/quellixctl.exe; do
  if [ -f "$build/$program" ]; then
    cp "$build/$program" "$out/"
  fi
done
cp "$(find "$build/_deps/nuget" -path '*build/native/x64/WebView2Loader.dll' | head -1)" "$out/"
# The programs ship alone: none may need a DLL of the MinGW runtime.
bash scripts/check_windows_imports.sh "$out"/*.exe
ls -l "$out"
