#!/usr/bin/env bash
# Fails when a Windows program imports a DLL of the MinGW runtime or of a MinGW-built library
# (libstdc++-6, libgcc_s_seh-1, libwinpthread-1, zlib1, ...): the programs ship without them.
#   bash scripts/check_windows_imports.sh PROGRAM.exe...
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe..." >&2
  exit 2
fi
status=0
for program in "$@"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
  if [ -z "$imports" ]; then
    echo "$program: no import table found" >&2
    status=1
    continue
  fi
  runtime=$(printf '%s\n' "$imports" | grep -iE '^(lib|zlib)' || true)
  if [ -n "$runtime" ]; then
    echo "$program imports MinGW runtime DLLs: $(printf '%s' "$runtime" | paste -sd' ' -)" >&2
    status=1
  else
    echo "$program imports: $(printf '%s' "$imports" | paste -sd' ' -)"
  fi
done
exit $status
