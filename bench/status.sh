#!/usr/bin/env bash
# Times vmeta status and vmeta track beside git and svn on one tree of 100,000 files in 1,000
# folders, built three ways: a git repository, an svn working copy and a vmeta work area. All
# runs are in one go, on a warm cache (each command runs twice untimed first), at least ten
# timed runs each; the table gives the median and the minimum in milliseconds, and the ratios
# the goals are about.
#
# usage: bench/status.sh [VMETA]
#   VMETA      the vmeta program (default: build/release/tools/vmeta/vmeta; build it with
#              cmake --preset release && cmake --build build/release)
#   RUNS       timed runs of each command (default 10, at least 10)
#   BENCH_DIR  where the trees are made (default: $TMPDIR/vmeta-status-bench); removed at the end
#              unless KEEP=1, and then reused by the next run with KEEP=1
#   BENCH_PROVIDERS  the providers' benchmark whose one-thread floor is timed in turn with each
#              run of VM_READ_THREADS=1 vmeta status (default: bench/bench_providers of the build
#              vmeta comes from); without it the table has no floor
#   VM_BENCH_TREES  where that benchmark builds its tree of the same shape once and keeps it
#              (default: $BENCH_DIR/provider-trees)
# subversion is installed with apt-get when svn is missing.
set -euo pipefail

VMETA=$(realpath "${1:-build/release/tools/vmeta/vmeta}")
RUNS=${RUNS:-10}
[ "$RUNS" -ge 10 ] || RUNS=10
FOLDERS=${FOLDERS:-1000}  # smaller figures only to try the script out
FILES_PER_FOLDER=${FILES_PER_FOLDER:-100}
B=$(realpath -m "${BENCH_DIR:-${TMPDIR:-/tmp}/vmeta-status-bench}")

[ -x "$VMETA" ] || { echo "no vmeta at $VMETA" >&2; exit 1; }
if ! command -v svn >/dev/null || ! command -v svnadmin >/dev/null; then
  echo "installing subversion" >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y -q subversion >/dev/null; else
    sudo apt-get install -y -q subversion >/dev/null; fi
fi

[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$B"' EXIT
export VM_RECORD_STORE=$B/records.db
unset VM_READ_THREADS VMETA_PROGRESS

if [ "${KEEP:-0}" = 1 ] && [ -e "$B/.complete" ]; then
  echo "reusing the trees in $B" >&2
else
rm -rf "$B"
mkdir -p "$B"
echo "building $((FOLDERS * FILES_PER_FOLDER)) files in $FOLDERS folders under $B" >&2
python3 - "$B/src" "$FOLDERS" "$FILES_PER_FOLDER" <<'EOF'
import os, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for d in range(folders):
    # Ten top folders of a hundred folders each, as a source tree has them.
    folder = os.path.join(root, "top%d" % (d // 100), "dir%03d" % d)
    os.makedirs(folder)
    for f in range(per):
        with open(os.path.join(folder, "file%03d.c" % f), "w") as out:
            out.write(("/* file %d of folder %d */\n" % (f, d)) * (1 + (f % 7)))
EOF

echo "git repository" >&2
cp -a "$B/src" "$B/git"
(cd "$B/git" && git init -q && git add -A && git -c user.name=bench -c user.email=bench@example.com \
  commit -q -m init)

echo "svn working copy" >&2
svnadmin create "$B/svnrepo"
svn checkout -q "file://$B/svnrepo" "$B/svn"
cp -a "$B/src/." "$B/svn/"
(cd "$B/svn" && svn add -q --force . && svn commit -q -m init)

echo "vmeta work area" >&2
cp -a "$B/src" "$B/vm"
"$VMETA" init "$B/vm" >/dev/null
"$VMETA" track "$B/vm"

# Fresh copies for the commands that record a whole tree; each run starts from one.
cp -a "$B/src" "$B/gitadd"
cp -a "$B/src" "$B/vmtrack"
touch "$B/.complete"
fi
reset_gitadd() { rm -rf "$B/gitadd/.git" && git -C "$B/gitadd" init -q; }
reset_vmtrack() {
  find "$B/vmtrack" -name .vmeta -type d -prune -exec rm -rf {} +
  "$VMETA" init "$B/vmtrack" >/dev/null
}

# Checks that every status sees the same clean tree, so that all of them do the same work: the
# same files with the same bytes in all three (their own metadata folders aside), every file
# tracked, and no status reporting anything.
N=$((FOLDERS * FILES_PER_FOLDER))
tree_sum() {  # the names and bytes of every file below $1, leaving out the folder named $2
  (cd "$1" && find . -name "$2" -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum |
    md5sum | cut -d' ' -f1)
}
check_trees() {
  local want got tool
  want=$(tree_sum "$B/src" .none)
  for tool in git:.git svn:.svn vm:.vmeta; do
    got=$(tree_sum "$B/${tool%%:*}" "${tool#*:}")
    [ "$got" = "$want" ] || { echo "the ${tool%%:*} tree differs from the source tree" >&2; exit 1; }
  done
  got=$(git -C "$B/git" ls-files | wc -l)
  [ "$got" = "$N" ] || { echo "git tracks $got files, not $N" >&2; exit 1; }
  got=$(svn list -R "file://$B/svnrepo" | grep -vc '/$')
  [ "$got" = "$N" ] || { echo "svn tracks $got files, not $N" >&2; exit 1; }
  [ -z "$(git -C "$B/git" status --porcelain)" ] || { echo "git status not clean" >&2; exit 1; }
  [ -z "$(cd "$B/svn" && svn status)" ] || { echo "svn status not clean" >&2; exit 1; }
  local threads
  for threads in "" 1; do
    (cd "$B/vm" && env ${threads:+VM_READ_THREADS=$threads} "$VMETA" status) >"$B/vm.out"
    printf 'Work area %s\n\nNothing changed.\n\n%s tracked files unchanged.\n' "$B/vm" "$N" |
      cmp -s - "$B/vm.out" || { echo "vmeta status${threads:+ (VM_READ_THREADS=$threads)}" \
      "not clean:"; head "$B/vm.out"; exit 1; } >&2
  done
}
check_trees

now_ns() { date +%s%N; }

# report_row NAME TIMES...: keeps the median and minimum of the times (microseconds) and prints
# the table row in milliseconds.
report_row() {
  local name=$1
  shift
  local sorted n median
  sorted=($(printf '%s\n' "$@" | sort -n))
  n=${#sorted[@]}
  if ((n % 2)); then median=${sorted[n / 2]}; else
    median=$(((sorted[n / 2 - 1] + sorted[n / 2]) / 2)); fi
  MEDIAN[$name]=$median
  MINIMUM[$name]=${sorted[0]}
  printf '| %-44s | %10.1f | %10.1f |\n' "$name" "$(bc -l <<<"$median/1000")" \
    "$(bc -l <<<"${sorted[0]}/1000")"
}

# measure NAME RESET DIR COMMAND...: RESET (a function, or "none") runs untimed before each run.
declare -A MEDIAN MINIMUM
measure() {
  local name=$1 reset=$2 dir=$3
  shift 3
  local times=() i start end
  for ((i = 0; i < RUNS + 2; i++)); do
    [ "$reset" = none ] || "$reset"
    start=$(now_ns)
    (cd "$dir" && "$@" >/dev/null 2>&1)
    end=$(now_ns)
    # The first two runs warm the cache and are not counted.
    [ "$i" -lt 2 ] || times+=($(((end - start) / 1000)))
  done
  report_row "$name" "${times[@]}"
}

# The one-thread floor of the providers' benchmark (BM_FloorOneThread: one thread walks a tree
# of the same shape, stats every entry and opens, reads and closes every record file, through raw
# system calls). It is timed as often as the one-thread status, one iteration in turn with each
# run of it, so that both see the machine in the same state: a machine whose speed drifts moves
# both figures, not their ratio.
BENCH_PROVIDERS=${BENCH_PROVIDERS:-$(dirname "$VMETA")/../../bench/bench_providers}
FLOOR="one-thread floor (bench_providers)"
# The benchmark's tree is built once, by its first run, and kept for the runs after it.
export VM_BENCH_TREES=${VM_BENCH_TREES:-$B/provider-trees}
mkdir -p "$VM_BENCH_TREES"
floor_once() {  # one iteration of the floor, in microseconds
  "$BENCH_PROVIDERS" --benchmark_filter='^BM_FloorOneThread' --benchmark_repetitions=1 \
    --benchmark_min_time=0.01 --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "\"BM_FloorOneThread/real_time\"" { printf "%d\n", $3 * 1000 }'
}
measure_one_thread_and_floor() {
  local name="VM_READ_THREADS=1 vmeta status"
  if [ ! -x "$BENCH_PROVIDERS" ]; then
    echo "(no $BENCH_PROVIDERS: the one-thread floor is not measured)" >&2
    measure "$name" none "$B/vm" env VM_READ_THREADS=1 "$VMETA" status
    return
  fi
  local statuses=() floors=() i start end floor
  for ((i = 0; i < RUNS + 2; i++)); do
    start=$(now_ns)
    (cd "$B/vm" && env VM_READ_THREADS=1 "$VMETA" status >/dev/null 2>&1)
    end=$(now_ns)
    floor=$(floor_once)
    [ -n "$floor" ] || { echo "$BENCH_PROVIDERS gave no floor" >&2; exit 1; }
    # The first two runs of each warm the cache and are not counted.
    [ "$i" -lt 2 ] || { statuses+=($(((end - start) / 1000))); floors+=("$floor"); }
  done
  report_row "$name" "${statuses[@]}"
  report_row "$FLOOR" "${floors[@]}"
  # Each run divided by the floor timed right after it: a slow or fast stretch of the machine
  # falls on both sides of these ratios.
  PAIRED=$(for ((i = 0; i < ${#statuses[@]}; i++)); do
    bc -l <<<"${statuses[i]} / ${floors[i]}"
  done | sort -n | awk '{ r[NR] = $1 } END {
    m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "%.2f, run by run from %.2f to %.2f", m, r[1], r[NR] }')
}

echo
echo "$((FOLDERS * FILES_PER_FOLDER)) files in $FOLDERS folders, $RUNS runs each, $(nproc) cores,"\
  "$(git --version), $(svn --version --quiet | head -1 | sed 's/^/svn /')"
echo
echo "| command                                      | median ms  | min ms     |"
echo "|----------------------------------------------|-----------:|-----------:|"
measure "git status" none "$B/git" git status
measure "git -c core.preloadIndex=false status" none "$B/git" git -c core.preloadIndex=false status
measure "svn status" none "$B/svn" svn status
measure "vmeta status" none "$B/vm" "$VMETA" status
measure_one_thread_and_floor
measure "git add -A (fresh copy)" reset_gitadd "$B/gitadd" git add -A
measure "vmeta track . (fresh copy)" reset_vmtrack "$B/vmtrack" "$VMETA" track .

# Nothing the runs did changed what the statuses see.
check_trees

ratio() { bc -l <<<"scale=2; ${MEDIAN[$1]} / ${MEDIAN[$2]}"; }
echo
echo "vmeta status / git status:    $(ratio "vmeta status" "git status") (goal <= 1.0)"
echo "vmeta status / svn status:    $(ratio "vmeta status" "svn status") (goal <= 0.5)"
echo "vmeta track . / git add -A:   $(ratio "vmeta track . (fresh copy)" "git add -A (fresh copy)") (goal <= 1.0)"
if [ -n "${MEDIAN[$FLOOR]:-}" ]; then
  echo "VM_READ_THREADS=1 vmeta status / one-thread floor:" \
    "$(ratio "VM_READ_THREADS=1 vmeta status" "$FLOOR") (goal <= 1.2)"
  echo "  the median of each run divided by the floor timed after it: $PAIRED"
fi
echo "(medians)"
