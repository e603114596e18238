#!/usr/bin/env bash
# Runs a Windows program under wine for the tests: in the shared test
# prefix (WINEPREFIX, else one per user in /tmp, made on first use), quiet,
# with the crash debugger off so that a crash ends the program instead of
# hanging it, and under a timeout (TWINFOLD_WINE_TIMEOUT seconds, 300 by
# default) so that a box nobody closes cannot block a test run.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGS...]; the exit code is the
# program's (124 after the timeout).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-/tmp/twinfold-wine-$(id -u)/prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
"$here/wine-prefix.sh" "$WINEPREFIX"
exec timeout -k 5 "${TWINFOLD_WINE_TIMEOUT:-300}" wine "$@"
