#!/usr/bin/env bash
# Times `git status`, `svn status` and `vmeta status` side by side on clean trees of several
# sizes (folders of a hundred files), interleaved: each round runs the three in turn, in an
# order that rotates, so that a drifting machine moves all of them alike. Peak memory is GNU
# time's %M, from untimed runs. Warm cache: every command runs twice before the timed rounds.
#
# usage: bench/status_sizes.sh [VMETA]
#   VMETA      the vmeta program (default: build/release/tools/vmeta/vmeta)
#   SIZES      the numbers of files (default: "0 1000 20000 100000"; 0 is an empty work area;
#              1000000 on request: its three trees need about 40 GB and 10 million inodes)
#   RUNS       timed rounds a size (default 20)
#   BENCH_DIR  where the trees are made (default: $TMPDIR/vmeta-sizes-bench); removed at the
#              end unless KEEP=1, and then reused by the next run with KEEP=1
# subversion and GNU time are installed with apt-get when missing.
set -euo pipefail

VMETA=$(realpath "${1:-build/release/tools/vmeta/vmeta}")
SIZES=${SIZES:-"0 1000 20000 100000"}
RUNS=${RUNS:-20}
B=$(realpath -m "${BENCH_DIR:-${TMPDIR:-/tmp}/vmeta-sizes-bench}")
[ -x "$VMETA" ] || { echo "no vmeta at $VMETA" >&2; exit 1; }
install_missing() {
  if [ "$(id -u)" = 0 ]; then apt-get install -y -q "$@" >/dev/null; else
    sudo apt-get install -y -q "$@" >/dev/null; fi
}
command -v svn >/dev/null && command -v svnadmin >/dev/null || install_missing subversion
[ -x /usr/bin/time ] || install_missing time
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$B"' EXIT
export VM_RECORD_STORE=$B/records.db
unset VM_READ_THREADS VMETA_PROGRESS

# make_trees N: a source tree of N files and its git repository, svn working copy and vmeta
# work area, all clean.
make_trees() {
  local n=$1 d=$B/$1
  [ -e "$d/.complete" ] && return
  rm -rf "$d"
  mkdir -p "$d/src"
  for ((i = 0; i < n; i++)); do
    local folder=$d/src/top$((i / 10000))/dir$((i / 100))
    ((i % 100)) || mkdir -p "$folder"
    printf '/* file %d */\n' "$i" >"$folder/file$((i % 100)).c"
  done
  cp -a "$d/src" "$d/git"
  (cd "$d/git" && git init -q && git add -A &&
    git -c user.name=bench -c user.email=bench@example.com commit -q --allow-empty -m init)
  svnadmin create "$d/svnrepo"
  svn checkout -q "file://$d/svnrepo" "$d/svn"
  cp -a "$d/src/." "$d/svn/"
  (cd "$d/svn" && svn add -q --force . && svn commit -q -m init)
  cp -a "$d/src" "$d/vm"
  "$VMETA" init "$d/vm" >/dev/null
  [ "$n" = 0 ] || "$VMETA" track "$d/vm"
  touch "$d/.complete"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
run_git() { git -C "$1/git" status >/dev/null; }
run_svn() { svn status "$1/svn" >/dev/null; }
run_vmeta() { "$VMETA" -C "$1/vm" status >/dev/null; }
peak_kib() { /usr/bin/time -f %M -o "$B/peak" "$@" >/dev/null 2>&1; cat "$B/peak"; }

echo "$(nproc) cores, $(git --version), $(svn --version --quiet | sed 's/^/svn /'), $RUNS rounds"
echo
echo "| files | git ms | svn ms | vmeta ms | vmeta/git | git MiB | svn MiB | vmeta MiB | vmeta/git |"
echo "|------:|-------:|-------:|---------:|----------:|--------:|--------:|----------:|----------:|"
for n in $SIZES; do
  echo "building $n files" >&2
  make_trees "$n"
  d=$B/$n
  for tool in git svn vmeta; do "run_$tool" "$d"; "run_$tool" "$d"; done
  declare -A times=([git]="" [svn]="" [vmeta]="")
  ratios=()
  for ((round = 0; round < RUNS; round++)); do
    order=(git svn vmeta)
    order=("${order[@]:round % 3}" "${order[@]:0:round % 3}")
    declare -A took=()
    for tool in "${order[@]}"; do
      t0=$EPOCHREALTIME
      "run_$tool" "$d"
      t1=$EPOCHREALTIME
      took[$tool]=$(awk "BEGIN { print ($t1 - $t0) * 1000 }")
      times[$tool]+=" ${took[$tool]}"
    done
    ratios+=("$(awk "BEGIN { print ${took[vmeta]} / ${took[git]} }")")
  done
  git_kib=$(peak_kib git -C "$d/git" status)
  svn_kib=$(cd "$d/svn" && peak_kib svn status)
  vm_kib=$(cd "$d/vm" && peak_kib "$VMETA" status)
  printf '| %s | %.1f | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f | %.2f |\n' "$n" \
    "$(median ${times[git]})" "$(median ${times[svn]})" "$(median ${times[vmeta]})" \
    "$(median "${ratios[@]}")" "$(awk "BEGIN { print $git_kib / 1024 }")" \
    "$(awk "BEGIN { print $svn_kib / 1024 }")" "$(awk "BEGIN { print $vm_kib / 1024 }")" \
    "$(awk "BEGIN { print $vm_kib / $git_kib }")"
done
echo
echo "vmeta/git ms: the median of each round's ratio; MiB: peak resident memory."
