#!/usr/bin/env bash
# Checks a Windows program's headers: its subsystem, and that it imports
# nothing but the system's own DLLs (no compiler run-time DLLs beside it).
# Usage: check_binary.sh OBJDUMP PROGRAM.exe SUBSYSTEM
#   SUBSYSTEM: "Windows GUI" (no console window) or "Windows CUI".
set -euo pipefail
objdump=$1 program=$2 subsystem=$3

# The DLLs that every Windows installation has in its system folder.
system_dlls="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll
user32.dll version.dll ws2_32.dll"

headers=$("$objdump" -p "$program")
status=0
if ! grep -Eq "^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+\($subsystem\)" <<<"$headers"; then
  echo "$program: not a $subsystem program:" >&2
  grep -E "^Subsystem" <<<"$headers" >&2 || echo "  no subsystem at all" >&2
  status=1
fi
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
if [ -z "$imports" ]; then
  echo "$program: imports no DLL at all, which no Windows program does" >&2
  status=1
fi
for dll in $imports; do
  if ! grep -qw -- "$dll" <<<"$system_dlls"; then
    echo "$program: imports $dll, which is not a system DLL" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "$program: $subsystem, imports only: $(echo $imports)"
exit $status
