#!/usr/bin/env bash
# The Windows build and its tests: installs mingw-w64 and wine (as root;
# otherwise names the packages), makes a fresh wine prefix for this run,
# cross-builds Twinfold.exe, vokstandin.exe and the test programs with the
# "windows" preset, and runs every test under wine: the unit test suites,
# the Windows tests of tests/windows (COM, message boxes on the screen, the
# binaries, the zip) and the end-to-end runs of Twinfold.exe against
# vokstandin.exe through real COM between two wine processes.
# Usage: scripts/test-windows.sh [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh native windows

build=build/windows
jobs=$(nproc)
step() { echo "== $*" >&2; }

# Every wine process of this run shares this prefix (and the end-to-end
# runs a copy of it), made anew while the build runs.
wine_dir=$(pwd)/$build/wine
export WINEPREFIX=$wine_dir/prefix
stop_wine() {
  for prefix in "$wine_dir"/*/; do
    [ -d "$prefix" ] && WINEPREFIX=${prefix%/} wineserver -k 2>/dev/null || true
  done
}
trap stop_wine EXIT
stop_wine
rm -rf "$wine_dir"
mkdir -p "$wine_dir"
step "wine prefix (in the background)"
scripts/wine-prefix.sh "$WINEPREFIX" </dev/null >"$wine_dir/prefix.log" 2>&1 &
prefix_job=$!

step "Windows cross build (progress in $build.log; warnings and errors show)"
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$jobs" >"$build.log"

wait "$prefix_job" || { cat "$wine_dir/prefix.log" >&2; exit 1; }
step "Windows tests under wine"
# Now and then (in one or two whole runs of the suite out of ten here)
# wine fails to start a test program at all: no output, or "ShellExecuteEx
# failed: File not found", in a fraction of a second; run again, the test
# passes. So a failed test gets a second attempt; one that fails twice
# fails the run, and each test that needed the second attempt is named.
ctest --preset windows --parallel "$jobs" --repeat until-pass:2 "$@" | tee "$build/ctest.log"
if retried=$(grep -E -o 'Test +#[0-9]+: [^ ]+ [.]*[*]{3}(Failed|Timeout|Exception)' "$build/ctest.log"); then
  step "passed under wine on a second attempt (each failed once):"
  sed -E 's/ [.]*[*]{3}/ /' <<<"$retried" >&2
fi

step "Windows package"
(cd "$build" && cpack >/dev/null && ls package/*.zip)
