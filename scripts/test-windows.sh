#!/usr/bin/env bash
# The Windows build and its tests: installs mingw-w64 and wine (as root;
# otherwise names the packages), makes a fresh wine prefix for this run,
# cross-builds Twinfold.exe, vokstandin.exe and the test programs with the
# "windows" preset, and runs every test under wine: the unit test suites,
# the Windows tests of tests/windows (COM, message boxes on the screen, the
# binaries, the zip) and the end-to-end runs of Twinfold.exe against
# vokstandin.exe through real COM between two wine processes.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/test-windows.sh [-- CTEST_ARGS...]

Cross-builds Twinfold.exe, vokstandin.exe and the test programs with the
"windows" preset and runs every test under wine in a fresh prefix: the unit
tests, the Windows tests (COM, message boxes, the binaries, the zip) and
end-to-end runs through real COM between two wine processes. As root it
first installs mingw-w64 and wine; otherwise it names the missing packages.
The build's progress goes to build/windows.log, ctest's to
build/windows/ctest.log.

  -- CTEST_ARGS   passed on to ctest, e.g. -- -R windows_e2e
  --help          this text

CMAKE_BUILD_PARALLEL_LEVEL=N caps the build's and the tests' jobs (by
default the build runs 8 jobs, the tests one per core).
EOF
}
refuse() { echo "scripts/test-windows.sh: $*" >&2; usage >&2; exit 2; }

ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --) shift; ctest_args=("$@"); break ;;
    *) refuse "unknown option '$1' (ctest's options go after --)" ;;
  esac
done
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-8} test_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
case "$build_jobs" in
  *[!0-9]* | "" | 0 | 0*) refuse "CMAKE_BUILD_PARALLEL_LEVEL must be a whole number from 1 up, not '$build_jobs'" ;;
esac

scripts/deps.sh native windows

build=build/windows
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
cmake --build --preset windows --parallel "$build_jobs" >"$build.log"

wait "$prefix_job" || { cat "$wine_dir/prefix.log" >&2; exit 1; }
step "Windows tests under wine"
# Now and then (in one or two whole runs of the suite out of ten here)
# wine fails to start a test program at all: no output, or "ShellExecuteEx
# failed: File not found", in a fraction of a second; run again, the test
# passes. So a failed test gets a second attempt; one that fails twice
# fails the run, and each test that needed the second attempt is named.
ctest --preset windows --parallel "$test_jobs" --repeat until-pass:2 "${ctest_args[@]}" | tee "$build/ctest.log"
if retried=$(grep -E -o 'Test +#[0-9]+: [^ ]+ [.]*[*]{3}(Failed|Timeout|Exception)' "$build/ctest.log"); then
  step "passed under wine on a second attempt (each failed once):"
  sed -E 's/ [.]*[*]{3}/ /' <<<"$retried" >&2
fi

# The recording that the recorder test made under wine, replayed by the
# native build: the same trace as the run it recorded.
recording=$(find "$wine_dir" -name twinfold-recorded-run.rec -print -quit 2>/dev/null || true)
replay_test=build/native/tests/replay/replay_test
if [ -n "$recording" ] && [ -x "$replay_test" ]; then
  step "the recording made under wine, replayed natively"
  TWINFOLD_WINE_RECORDING=$recording \
    TWINFOLD_WINE_RESULT=$(dirname "$recording")/twinfold-direct.json \
    "$replay_test" --gtest_filter='WineRecording.*' --gtest_brief=1
else
  step "the recording made under wine is not replayed natively: no recording, or no native build (scripts/test builds it first)"
fi

step "Windows package"
(cd "$build" && cpack >/dev/null && ls package/*.zip)
