#!/usr/bin/env bash
# Runs the README's commands as a newcomer would: in a fresh clone of the source tree (with the
# uncommitted changes of the tree laid over it), with a home folder of its own, each block marked
# "readme-test: run" as written and in order, in one shell, each from the clone's folder. Then
# checks what they promise: the demo names the built vmeta, the install into ~/.local runs, man
# finds the page, the completion loads, the session prints what the README shows. The block
# marked "readme-test: ci" (the tests, which run this test) must be what CI runs.
# Usage: readme_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
[[ -n "${KEEP:-}" ]] || rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
clone="$HOME/velmontari-metadata"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The clone, and over it what the tree holds beyond its last commit.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git clone --quiet --no-hardlinks "$source_dir" "$clone"
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar --no-recursion --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$clone"
  (cd "$source_dir" && git ls-files -z --deleted) | (cd "$clone" && xargs -0 rm -f)
else
  mkdir -p "$clone"
  tar -C "$source_dir" --exclude=./build -cf - . | tar -xf - -C "$clone"
fi
rm -rf "$clone/build"

# The marked blocks of the README, each as a chunk of the script, in order.
blocks() {
  awk -v want="$1" '
    /^<!-- readme-test: / { marked = ($3 == want); next }
    marked && /^```sh$/ { inside = 1; print "#---"; next }
    inside && /^```$/ { inside = 0; marked = 0; next }
    inside { print }
    { marked = marked && inside }' "$clone/README.md"
}
# Each block starts in the clone's folder and writes its output to a file of its own.
script="$work/readme.sh"
{
  echo "set -euo pipefail"
  blocks run | awk -v clone="$clone" -v work="$work" '
    /^#---$/ {
      n++
      print "cd \"" clone "\"; exec >\"" work "/block." n "\" 2>&1"
      next
    }
    { print }'
} >"$script"
runs=$(blocks run | grep -c '^#---$' || true)
[[ $runs -ge 4 ]] || fail "the README marks $runs blocks to run"
grep -q -- '--workflow --preset demo' "$script" || fail "no demo command among the README's"
grep -q -- 'cmake --install build/demo --prefix ~/.local' "$script" ||
  fail "no install into ~/.local among the README's commands"

# The commands that run this test are the ones CI runs.
while IFS= read -r line; do
  [[ -z "$line" || "$line" == "#---" ]] && continue
  grep -qxF -- "$line" "$clone/.ci/run" || fail "the README's '$line' is not what .ci/run runs"
done < <(blocks ci)

if ! (env -u MANPATH -u CMAKE_PREFIX_PATH bash "$script"); then
  cat "$work"/block.*
  fail "a command of the README failed"
fi
# The blocks' outputs: the demo's, the session's, the examples'.
block_with() {
  grep -lF -- "$1" $(for ((n = 1; n <= runs; n++)); do echo "$work/block.$n"; done) | head -n1
}
demo_output=$(block_with "A sample work area in")

# The demo's last line names the program it built.
built="$clone/build/demo/tools/vmeta/vmeta"
[[ -x "$built" ]] || fail "no program at $built"
tail -n1 "$demo_output" | grep -qF "This vmeta is $(realpath "$built") " ||
  fail "the demo's last line does not say where vmeta is"

# The install: the program runs from the prefix, the page and the completion are where man and
# bash-completion look.
installed="$HOME/.local/bin/vmeta"
"$installed" --version | grep -q '^vmeta ' || fail "the installed vmeta does not run"
page="$HOME/.local/share/man/man1/vmeta.1"
head -n1 "$page" | grep -q '^\.TH VMETA 1' || fail "no manual page at $page"
if command -v man >/dev/null; then
  [[ "$(MANPATH="$HOME/.local/share/man" man -w vmeta)" == "$page" ]] ||
    fail "man -w vmeta does not find $page"
  [[ "$(PATH="$HOME/.local/bin:$PATH" man -w vmeta)" == "$page" ]] ||
    fail "man does not find the page from ~/.local/bin on PATH"
  MANPATH="$HOME/.local/share/man" MANPAGER=cat MANWIDTH=80 man vmeta 2>&1 |
    grep -q 'keep and show the records' || fail "man vmeta does not show the page"
elif command -v groff >/dev/null; then
  echo "man is not installed: the page is checked with groff alone"
  groff -man -Tutf8 -ww -z "$page" || fail "groff finds faults in the page"
else
  echo "neither man nor groff is installed: the page is checked for its header alone"
fi
completion="$HOME/.local/share/bash-completion/completions/vmeta"
[[ "$(bash -c "source '$completion'; complete -p vmeta")" == "complete -F _vmeta vmeta" ]] ||
  fail "the completion does not load"

# The session's status names what it changed, and an example walked its work area.
session=$(blocks run | awk '/^#---$/ { n++ } /^vmeta status/ { print n; exit }')
[[ -n "$session" ]] || fail "no vmeta status among the README's commands"
for name in main.c README.txt notes.txt new.c; do
  grep -q "$name" "$work/block.$session" || fail "the session's status does not name $name"
done
# What the README shows the session's last command to print, it prints.
expected=$(awk '/^<!-- readme-test: output -->$/ { marked = 1; next }
  marked && /^```text$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }' "$clone/README.md")
[[ -n "$expected" ]] || fail "the README shows no output of the session"
[[ "$(tail -n "$(wc -l <<<"$expected")" "$work/block.$session")" == "$expected" ]] ||
  fail "the session printed $(cat "$work/block.$session"), not what the README shows"
grep -qE '^main.c +modified$' "$(block_with "folder_states")" ||
  fail "the folder_states example did not print the session's work area"

[[ -n "${KEEP:-}" ]] || rm -rf "$work"
echo "the README's $runs blocks ran in order on a fresh clone"
