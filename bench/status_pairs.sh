#!/usr/bin/env bash
# Times two builds of vmeta on one clean work area, in pairs: each pair runs both once, in an
# order that alternates, and gives the ratio of the second build's time to the first's. The
# median of the pair ratios is what a change is judged by: a drifting machine moves both runs
# of a pair alike, where separate medians of one build move by more between runs.
#
# usage: bench/status_pairs.sh OLD_VMETA NEW_VMETA [-- ARGS...]
#   ARGS       what to run (default: status); each run as "vmeta ARGS TREE"
#   PAIRS      timed pairs (default 100)
#   FILES      files of the tree, a hundred a folder (default 100000)
#   BENCH_DIR  where the tree is made (default: $TMPDIR/vmeta-pairs-bench); removed at the end
#              unless KEEP=1, and then reused by the next run with KEEP=1
set -euo pipefail

OLD=$(realpath "$1")
NEW=$(realpath "$2")
shift 2
[ "${1:-}" = "--" ] && shift
ARGS=("$@")
[ ${#ARGS[@]} -gt 0 ] || ARGS=(status)
PAIRS=${PAIRS:-100}
FILES=${FILES:-100000}
B=$(realpath -m "${BENCH_DIR:-${TMPDIR:-/tmp}/vmeta-pairs-bench}")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$B"' EXIT
export VM_RECORD_STORE=$B/records.db
unset VMETA_PROGRESS

if [ "${KEEP:-0}" != 1 ] || [ ! -e "$B/.complete" ]; then
  rm -rf "$B"
  mkdir -p "$B/w"
  echo "building $FILES files under $B" >&2
  for ((d = 0; d < (FILES + 99) / 100; d++)); do
    mkdir -p "$B/w/top$((d / 100))/dir$d"
    for ((f = 0; f < 100 && d * 100 + f < FILES; f++)); do
      echo "/* file $f of folder $d */" >"$B/w/top$((d / 100))/dir$d/file$f.c"
    done
  done
  "$OLD" init "$B/w" >/dev/null
  "$OLD" track "$B/w"
  touch "$B/.complete"
fi

run() { "$1" "${ARGS[@]}" "$B/w" >/dev/null; }
# Warm: the cache of the file system, and whatever either build keeps between runs.
for _ in 1 2 3; do run "$OLD"; run "$NEW"; done

ratios=()
olds=()
news=()
for ((i = 0; i < PAIRS; i++)); do
  if ((i % 2 == 0)); then
    t0=$EPOCHREALTIME; run "$OLD"; t1=$EPOCHREALTIME; run "$NEW"; t2=$EPOCHREALTIME
    old=$(awk "BEGIN { print $t1 - $t0 }"); new=$(awk "BEGIN { print $t2 - $t1 }")
  else
    t0=$EPOCHREALTIME; run "$NEW"; t1=$EPOCHREALTIME; run "$OLD"; t2=$EPOCHREALTIME
    new=$(awk "BEGIN { print $t1 - $t0 }"); old=$(awk "BEGIN { print $t2 - $t1 }")
  fi
  olds+=("$old"); news+=("$new"); ratios+=("$(awk "BEGIN { print $new / $old }")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "vmeta ${ARGS[*]} on $FILES files, $PAIRS pairs"
printf 'old  median %.1f ms\n' "$(awk "BEGIN { print $(median "${olds[@]}") * 1000 }")"
printf 'new  median %.1f ms\n' "$(awk "BEGIN { print $(median "${news[@]}") * 1000 }")"
printf 'median of the pair ratios new/old: %.3f\n' "$(median "${ratios[@]}")"
