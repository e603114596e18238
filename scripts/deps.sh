#!/usr/bin/env bash
# Makes sure the Debian packages that a build needs are installed.
# As root it installs what is missing; otherwise it names what to install.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/deps.sh GROUP...

Makes sure the Debian packages of each GROUP are installed: as root it
installs the missing ones (progress in build/deps.log); otherwise it names
them and exits 1.

  GROUP    native (compiler, CMake, libraries), windows (mingw-w64, wine),
           browser (chromium), bench (python3, valgrind), fuzz (clang, libFuzzer)
  --help   this text
EOF
}
refuse() { echo "scripts/deps.sh: $*" >&2; usage >&2; exit 2; }

packages_for() {
  case "$1" in
    native) echo "cmake make g++ clang-format libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev zlib1g-dev" ;;
    # widl (mingw-w64-tools) builds the stand-in host's type library
    windows) echo "g++-mingw-w64-x86-64 mingw-w64-tools wine wine64" ;;
    browser) echo "chromium" ;;
    # valgrind: callgrind counts the instructions of the in-process runs,
    # and its header lets level_bench count each run apart
    bench) echo "python3 valgrind" ;;
    # clang with its libFuzzer and sanitizer runtimes
    fuzz) echo "cmake make clang-14 libclang-rt-14-dev nlohmann-json3-dev libcli11-dev" ;;
    *) return 1 ;;
  esac
}

# Every group is known before anything is looked up or installed.
[ $# -gt 0 ] || refuse "a group is required"
for group in "$@"; do
  case "$group" in
    -h | --help) usage; exit 0 ;;
    -*) refuse "unknown option '$group'" ;;
  esac
  packages_for "$group" >/dev/null || refuse "unknown group '$group'"
done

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
