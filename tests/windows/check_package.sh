#!/usr/bin/env bash
# Makes the Windows zip with CPack and checks what it holds: Twinfold.exe
# and INSTALL.txt, and the recorder in recorder/, in one folder named after
# the version, nothing else.
# Usage: check_package.sh CPACK CPACK_CONFIG OUT_DIR VERSION
set -euo pipefail
cpack=$1 config=$2 out=$3 version=$4
rm -rf "$out"
"$cpack" --config "$config" -B "$out" >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
zip="$out/Twinfold-$version-win64.zip"
[ -f "$zip" ] || { echo "no $zip" >&2; ls -R "$out" >&2; exit 1; }
listed=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "Twinfold-$version-win64/INSTALL.txt" "Twinfold-$version-win64/Twinfold.exe" \
  "Twinfold-$version-win64/recorder/vokrecord.exe" "Twinfold-$version-win64/recorder/vokrecord_proxy.dll" | sort)
if [ "$listed" != "$expected" ]; then
  echo "the zip holds:" >&2; echo "$listed" >&2
  echo "instead of:" >&2; echo "$expected" >&2
  exit 1
fi
echo "$zip: $(echo $listed)"
