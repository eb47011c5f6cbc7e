#!/usr/bin/env bash
# Times the first track of one file at growing depths, where every folder above it still lacks
# its record, and says how the time grows: doubling the depth doubles a time linear in it,
# quadruples a quadratic one and multiplies a cubic one by eight. A second track of the same
# file, its folders recorded, is timed beside it.
#
# usage: bench/track_depth.sh VMETA [DEPTH...]   (default depths: 250 500 1000)
#   BENCH_DIR  where the trees are made (default: $TMPDIR/vmeta-depth-bench); removed at the end
set -euo pipefail

V=$(realpath "$1")
shift
DEPTHS=("$@")
[ ${#DEPTHS[@]} -gt 0 ] || DEPTHS=(250 500 1000)
B=$(realpath -m "${BENCH_DIR:-${TMPDIR:-/tmp}/vmeta-depth-bench}")
trap 'rm -rf "$B"' EXIT
export VM_RECORD_STORE=$B/records.db

ms() { echo $((($2 - $1) / 1000000)); }
previous=0
printf '%8s %10s %10s %8s\n' depth first_ms again_ms growth
for depth in "${DEPTHS[@]}"; do
  rm -rf "$B"
  mkdir -p "$B"
  "$V" init "$B/w" >/dev/null
  path=$B/w
  for ((i = 0; i < depth; i++)); do path=$path/d; done
  mkdir -p "$path"
  echo "deep" >"$path/f.c"
  start=$(date +%s%N)
  "$V" track "$path/f.c"
  middle=$(date +%s%N)
  "$V" track "$path/f.c"
  end=$(date +%s%N)
  first=$(ms "$start" "$middle")
  growth=-
  [ "$previous" -gt 0 ] && growth=$(echo "scale=2; $first / $previous" | bc)
  printf '%8d %10d %10d %8s\n' "$depth" "$first" "$(ms "$middle" "$end")" "$growth"
  previous=$first
done
