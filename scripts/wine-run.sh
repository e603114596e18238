#!/usr/bin/env bash
# Runs a Windows program under wine for the tests: in the shared test
# prefix (WINEPREFIX, else one per user in /tmp, made on first use), quiet,
# with the crash debugger off so that a crash ends the program instead of
# hanging it, and under a timeout (TWINFOLD_WINE_TIMEOUT seconds, 300 by
# default) so that a box nobody closes cannot block a test run.
# TWINFOLD_WINE_PREFIX_NAME=NAME runs it in a prefix of its own beside the
# shared one, a copy of it, for tests that change the prefix for everyone
# (such as a class registration).
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/wine-run.sh PROGRAM.exe [ARGS...]

Runs PROGRAM.exe with ARGS under wine as the Windows tests do: in the shared
test prefix (WINEPREFIX, else /tmp/twinfold-wine-UID/prefix, made on first
use), quiet, the crash debugger off, under a time limit. The exit code is
the program's (124 after the time limit).

  --help     this text (only as the first argument: later ones are the
             program's)

  TWINFOLD_WINE_TIMEOUT=SECONDS   the time limit (300 by default)
  TWINFOLD_WINE_PREFIX_NAME=NAME  a prefix of its own beside the shared one
EOF
}
refuse() { echo "scripts/wine-run.sh: $*" >&2; usage >&2; exit 2; }
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "") refuse "PROGRAM.exe is required" ;;
  -*) refuse "unknown option '$1'" ;;
esac
case "${TWINFOLD_WINE_TIMEOUT:-300}" in
  *[!0-9]* | 0 | 0*) refuse "TWINFOLD_WINE_TIMEOUT must be a whole number of seconds, not '$TWINFOLD_WINE_TIMEOUT'" ;;
esac
# Wine writes the locale that a program starts under into the prefix, so a
# program run under a locale of its own (LC_ALL) gets a prefix of its own.
case "${LC_ALL:-C}" in
  C | C.UTF-8 | C.utf8 | POSIX) ;;
  *) : "${TWINFOLD_WINE_PREFIX_NAME:=locale-${LC_ALL%%.*}}" ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
base=${WINEPREFIX:-/tmp/twinfold-wine-$(id -u)/prefix}
if [ -n "${TWINFOLD_WINE_PREFIX_NAME:-}" ]; then
  export WINEPREFIX=$(dirname "$base")/$TWINFOLD_WINE_PREFIX_NAME
  "$here/wine-prefix.sh" "$WINEPREFIX" "$base"
else
  export WINEPREFIX=$base
  "$here/wine-prefix.sh" "$WINEPREFIX"
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
# One server for all the programs that start at once, kept for a while
# after the last one ends. Whoever starts it also starts the prefix's system
# processes, away from the caller's output: they live as long as the
# server, and a test runner waits for every holder of a test's output.
(
  flock 8
  if wineserver -p30 </dev/null >/dev/null 2>&1 8>&-; then
    timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 8>&- || true
  fi
) 8>"$WINEPREFIX.server.lock"
exec timeout -k 5 "${TWINFOLD_WINE_TIMEOUT:-300}" wine "$@"
