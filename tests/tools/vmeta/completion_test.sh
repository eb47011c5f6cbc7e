#!/usr/bin/env bash
# The bash completion of vmeta, loaded in a bash without bash-completion, asked as bash asks it
# (the words of the line, the word under the cursor) in a folder of real files: it must offer
# the commands, each command's options and values, the verbs of exclude and store, and paths,
# from the folder of a -C when there is one.
# Usage: completion_test.sh COMPLETION_SCRIPT WORK_DIR
set -uo pipefail
script=$1
work=$2
rm -rf "$work"
mkdir -p "$work/src/deep" "$work/docs"
touch "$work/a.c" "$work/src/b.c" "$work/src/deep/c.h" "$work/docs/guide.txt"
cd "$work" || exit 1

# shellcheck source=/dev/null
source "$script"
[[ "$(complete -p vmeta)" == "complete -F _vmeta vmeta" ]] || {
  echo "FAIL: the script does not register _vmeta for vmeta"
  exit 1
}

failures=0
# Completes the last word of the line and compares the offers, sorted, with the expected ones.
expect() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vmeta
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [[ "$got" != "$expected" ]]; then
    echo "FAIL: '$*' offered '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

# Commands, and the options before them.
expect "blob demo exclude forget help init mv show status store track" vmeta ""
expect "status store" vmeta st
expect "--help --version -C" vmeta -
expect "blob demo exclude forget help init mv show status store track" vmeta -C src ""
expect "show status store" vmeta help s

# Each command's options, and the values of those that take a word.
expect "--porcelain" vmeta status --p
expect "--view-xml" vmeta status --v
expect "--xml" vmeta status --x
expect "--color=" vmeta status --col
expect "all" vmeta status --untracked = a
expect "=all =no =normal" vmeta status --untracked =
expect "always auto" vmeta status --color = a
expect "--after --help" vmeta mv --
expect "--exclude --help --issues --part --project" vmeta init --
expect "--help --spec --uid --version" vmeta track --
expect "--help --xml" vmeta show --
expect "--help --include" vmeta exclude --
expect "" vmeta track --spec ""

# The verbs of exclude and store, then their operands.
expect "add list remove" vmeta exclude ""
expect "" vmeta exclude add ""
expect "get put" vmeta store ""
expect "src" vmeta store put s

# Paths: files and folders, folders alone where a folder is wanted, from a -C's folder.
expect "a.c docs src" vmeta status ""
expect "src/b.c src/deep" vmeta track src/
expect "docs src" vmeta init ""
expect "docs src" vmeta -C ""
expect "b.c deep" vmeta -C src status ""
expect "c.h" vmeta -C src -C deep forget ""
expect "a.c docs src" vmeta -C src -C "$work" show ""
expect "docs src" vmeta init --project p ""

cd / && rm -rf "$work"
if ((failures > 0)); then
  echo "$failures completions were wrong"
  exit 1
fi
echo "every completion offered what it should"
