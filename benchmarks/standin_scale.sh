#!/usr/bin/env bash
# How the stand-in host grows with the level. For each N: a generated level
# of N objects (one third each sectors, things with a frame value and
# lights) and one of N sectors, all multi-selected; the plug-in run against
# it in process (standin_scale: time of each step and the system's part of
# it, bytes held per host call, peak memory), then `vokstandin check`,
# `verify`, `summary` and `render` of the result, each with its time and
# peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: benchmarks/standin_scale.sh [N ...]

How the stand-in host grows with the level: for each N (default: 1000 3000
10000) a generated level of N objects and one of N sectors, run in process,
then `vokstandin check`, `verify`, `summary` and `render` of the result,
each with its time and peak memory. Needs the native build
(cmake --preset native) and GNU time (/usr/bin/time).

  N        a number of objects, a whole number from 1 up
  --help   this text
EOF
}
for arg in "$@"; do
  case "$arg" in
    -h | --help) usage; exit 0 ;;
    -*) echo "standin_scale.sh: unknown option '$arg'" >&2; usage >&2; exit 2 ;;
    *[!0-9]* | "" | 0 | 0*)
      echo "standin_scale.sh: N must be a whole number from 1 up, not '$arg'" >&2
      usage >&2
      exit 2 ;;
  esac
done

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 3000 10000)
cmake --build --preset native --target standin_scale level_bench vokstandin >/dev/null
scale=build/native/benchmarks/standin_scale
level_bench=build/native/benchmarks/level_bench
vokstandin=build/native/standin/cli/vokstandin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command and prints its peak memory and time after `label`.
measure() {
  local label=$1
  shift
  /usr/bin/time -f "%M %e" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
    { cat "$work/stderr" >&2; exit 1; }
  read -r kb seconds <"$work/time"
  awk -v l="$label" -v kb="$kb" -v s="$seconds" 'BEGIN { printf "  %-20s%.1f MB, %.2f s\n", l, kb / 1024, s }'
}

for n in "${sizes[@]}"; do
  for kind in mixed sectors; do
    flag=$([ "$kind" = sectors ] && echo --sectors-only || true)
    level="$work/level.json" result="$work/level.result.json"
    "$level_bench" write "$n" $flag --out "$level"
    echo "== N = $n, $kind ($(du -m "$level" | cut -f1) MB scenario)"
    "$scale" "$level" "$result" | sed 's/^/  /'
    printf "  %-20s%s MB\n" "result file" "$(du -m "$result" | cut -f1)"
    measure "vokstandin check" "$vokstandin" check "$result"
    measure "vokstandin verify" "$vokstandin" verify "$result"
    measure "vokstandin summary" "$vokstandin" summary "$result"
    measure "vokstandin render" "$vokstandin" render "$result" --svg "$work/level.svg"
  done
done
