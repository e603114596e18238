#!/usr/bin/env bash
# Makes sure the Debian packages that a build needs are installed.
# Usage: scripts/deps.sh GROUP...   (groups: native, windows, browser, bench, fuzz)
# As root it installs what is missing; otherwise it names what to install.
set -euo pipefail
cd "$(dirname "$0")/.."

packages_for() {
  case "$1" in
    native) echo "cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev zlib1g-dev" ;;
    # widl (mingw-w64-tools) builds the stand-in host's type library
    windows) echo "g++-mingw-w64-x86-64 mingw-w64-tools wine wine64" ;;
    browser) echo "chromium" ;;
    bench) echo "python3" ;;
    # clang with its libFuzzer and sanitizer runtimes
    fuzz) echo "cmake make clang-14 libclang-rt-14-dev nlohmann-json3-dev libcli11-dev" ;;
    *) echo "deps.sh: unknown group '$1'" >&2; exit 2 ;;
  esac
}

missing=()
for group in "$@"; do
  for p in $(packages_for "$group"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
# The package manager's progress goes to a log; on failure its end is shown.
mkdir -p build
log=build/deps.log
echo "deps.sh: installing ${missing[*]} (progress in $log)" >&2
export DEBIAN_FRONTEND=noninteractive
# wine's recommended packages pull in a desktop; the build needs none of them.
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
  >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "deps.sh: installing ${missing[*]} failed; the whole log is $log" >&2
  exit 1
fi
echo "deps.sh: installed ${missing[*]}" >&2
