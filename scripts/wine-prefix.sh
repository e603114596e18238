#!/usr/bin/env bash
# Makes a wine prefix for the Windows tests, once: a 64-bit prefix with the
# null graphics driver, so that windows and message boxes exist, block and
# can be read without any display.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/wine-prefix.sh PREFIX [TEMPLATE]

Makes PREFIX a wine prefix for the Windows tests: 64-bit, with the null
graphics driver, so that message boxes exist without a display. With
TEMPLATE, a ready prefix made by this script, PREFIX starts as a copy of
it (much faster than a new one). Does nothing when PREFIX is already
complete; several callers at once wait for the first one.

  PREFIX     the prefix's folder (made, with its parent, if missing)
  TEMPLATE   a prefix to copy (made first if missing)
  --help     this text
EOF
}
refuse() { echo "scripts/wine-prefix.sh: $*" >&2; usage >&2; exit 2; }

for arg in "$@"; do
  case "$arg" in
    -h | --help) usage; exit 0 ;;
    -*) refuse "unknown option '$arg'" ;;
    "") refuse "an empty folder name" ;;
  esac
done
case $# in
  0) refuse "PREFIX is required" ;;
  1 | 2) ;;
  *) refuse "two arguments at most" ;;
esac
prefix=$1
template=${2:-}
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.twinfold-ready" ] && exit 0

rm -rf "$prefix"
if [ -n "$template" ]; then
  "$0" "$template"
  cp -a "$template" "$prefix"
  exit 0
fi
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
timeout 120 wineboot -i >/dev/null 2>&1
timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
timeout 60 wineserver -w
touch "$prefix/.twinfold-ready"
