#!/usr/bin/env bash
# Installs a build into a fresh prefix with `cmake --install` and checks
# that the prefix holds exactly the files named, programs among them
# executable.
# Usage: check_install.sh CMAKE BUILD_DIR PREFIX FILE...   (FILE relative to PREFIX)
set -euo pipefail
cmake=$1 build=$2 prefix=$3
shift 3
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
listed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$listed" != "$expected" ]; then
  echo "the prefix holds:" >&2; echo "$listed" >&2
  echo "instead of:" >&2; echo "$expected" >&2
  exit 1
fi
for file in "$@"; do
  case "$file" in
    *.txt) ;;
    *) [ -x "$prefix/$file" ] || { echo "$file is not executable" >&2; exit 1; } ;;
  esac
done
echo "$prefix: $(echo $listed)"
