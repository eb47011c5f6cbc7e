#!/usr/bin/env bash
# End-to-end tests of vmeta: installs the build into a temporary prefix and runs the installed
# program through its path, as a user would, on real work areas in temporary folders, checking
# its output and exit status.
#
# usage: vmeta_test.sh CMAKE BUILD_DIR [XML_ENTRIES]
#   XML_ENTRIES  a program that reads a status document and writes its entries NUL-separated
#
# Failures that need a folder or file the program may not write or read are made with
# "chattr +i" when running as root (root ignores permission bits) and with chmod otherwise; an
# unreadable file needs a user other than root, so those checks run the program as "nobody"
# through setpriv when the tests run as root.
set -u

CMAKE=$1
BUILD=$2
XML_ENTRIES=${3:-}

T=$(mktemp -d "${TMPDIR:-/tmp}/vmeta-test.XXXXXX")
chmod 755 "$T"
cleanup() {
  chattr -R -i "$T" >/dev/null 2>&1
  chmod -R u+rwx "$T" >/dev/null 2>&1
  rm -rf "$T"
}
trap cleanup EXIT

if ! "$CMAKE" --install "$BUILD" --prefix "$T/prefix" >"$T/install.log" 2>&1; then
  cat "$T/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
V=$T/prefix/bin/vmeta
export VM_RECORD_STORE=$T/records.db
unset VMETA_PROGRESS VM_READ_THREADS
export VM_USE_CHECKSUMS=1

failures=0
checks=0
current=""

fail() {
  failures=$((failures + 1))
  echo "FAIL [$current]: $*"
  echo "  stdout: ${out//$'\n'/$'\n'          }"
  echo "  stderr: ${err//$'\n'/$'\n'          }"
}

# vm STATUS ARGS...: runs the installed vmeta; stdout in $out, stderr in $err; checks the
# exit status.
vm() {
  local want=$1
  shift
  current="vmeta $*"
  checks=$((checks + 1))
  out=$(timeout 60 "$V" "$@" 2>"$T/stderr")
  local got=$?
  err=$(cat "$T/stderr")
  [ "$got" = "$want" ] || fail "exit status $got, expected $want"
}

# as_nobody STATUS ARGS...: the same, run by a user without root's powers.
as_nobody() {
  local want=$1
  shift
  current="(nobody) vmeta $*"
  checks=$((checks + 1))
  if [ "$(id -u)" = 0 ]; then
    out=$(timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups "$V" "$@" 2>"$T/stderr")
  else
    out=$(timeout 60 "$V" "$@" 2>"$T/stderr")
  fi
  local got=$?
  err=$(cat "$T/stderr")
  [ "$got" = "$want" ] || fail "exit status $got, expected $want"
}

has_out() { grep -qF -- "$1" <<<"$out" || fail "stdout lacks: $1"; }
has_err() { grep -qF -- "$1" <<<"$err" || fail "stderr lacks: $1"; }
# These lines, one after the other.
has_block() { [[ "$out" == *"$1"* ]] || fail "stdout lacks the lines: $1"; }
no_err() { [ -z "$err" ] || fail "stderr not empty"; }
same() { [ "$1" = "$2" ] || fail "expected [$2], got [$1]"; }
exists() { [ -e "$1" ] || fail "missing: $1"; }
absent() { [ ! -e "$1" ] || fail "should not exist: $1"; }

# Makes a folder refuse new entries, for root as for anyone else.
read_only() {
  if [ "$(id -u)" = 0 ]; then chattr +i "$1"; else chmod a-w "$1"; fi
}
writable() {
  if [ "$(id -u)" = 0 ]; then chattr -i "$1"; else chmod u+w "$1"; fi
}
can_make_read_only=1
mkdir "$T/probe"
if [ "$(id -u)" = 0 ] && ! chattr +i "$T/probe" 2>/dev/null; then can_make_read_only=0; fi
chattr -i "$T/probe" 2>/dev/null
can_be_nobody=1
if [ "$(id -u)" = 0 ] && ! command -v setpriv >/dev/null; then can_be_nobody=0; fi

md5() { md5sum "$1" | cut -d' ' -f1; }
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

# ---------------------------------------------------------------------------------------------
# The program: usage, help, version.
# ---------------------------------------------------------------------------------------------
vm 2
has_err "usage: vmeta"
vm 0 --help
has_out "usage: vmeta"
commands=$(sed -n 's/^  \([a-z][a-z]*\)  .*/\1/p' <<<"$out")
[ "$(wc -w <<<"$commands")" -ge 5 ] || fail "commands listed: $commands"
vm 0 --version
has_out "vmeta "
vm 2 nonsense
has_err "'nonsense' is not a vmeta command"
for command in $commands; do
  vm 0 "$command" --help
  has_out "usage: vmeta $command"
  no_err
  vm 0 help "$command"
  has_out "usage: vmeta $command"
done

# Bad arguments: the reason and the subcommand's usage on standard error, status 2.
while read -r command args; do
  # shellcheck disable=SC2086
  vm 2 "$command" $args
  has_err "usage: vmeta $command"
done <<'EOF'
init a b
init --project
init --bogus
track
track --uid x a
track --version 9999999999 a
show
mv a
mv a b c
forget
forget -z a
store
store drop a
store get
store put a b
store put --uid x a
blob
blob a b
EOF

# ---------------------------------------------------------------------------------------------
# init
# ---------------------------------------------------------------------------------------------
W=$T/w
vm 0 init "$W" --project Proj --part Part1 --issues ISS-1
has_out "Initialized work area in $W"
exists "$W/.vmeta/workarea.vmc"
vm 0 show "$W"
has_out "project=Proj"
has_out "part=Part1"
has_out "issues=ISS-1"
vm 0 init "$W" --part Part2
has_out "Reinitialized work area in $W"
vm 0 show "$W"
has_out "project=Proj"
has_out "part=Part2"
(cd "$W" && "$V" init >/dev/null) || fail "init in the current folder"
vm 1 init "$W/.vmeta/x"
has_err "vmeta: QRXCLI0000102E"

# ---------------------------------------------------------------------------------------------
# track and show
# ---------------------------------------------------------------------------------------------
mkdir -p "$W/sub/deep" "$W/other"
echo "alpha" >"$W/a.c"
echo "bravo bravo" >"$W/sub/deep/b.c"
: >"$W/sub/empty"
echo "spaced" >"$W/sub/my file.txt"
echo "other" >"$W/other/o.c"
mkfifo "$W/sub/fifo"
OUT=$T/outside
mkdir -p "$OUT"
echo "secret" >"$OUT/s.c"
ln -s "$OUT" "$W/link"
ln -s "$OUT/s.c" "$W/filelink"

vm 0 track "$W"
[ -z "$out" ] || fail "track printed: $out"
no_err  # no progress line when standard error is not a terminal
vm 0 show "$W/sub/deep/b.c"
has_out "checksum=$(md5 "$W/sub/deep/b.c")"
has_out "fetch-size=12"
has_out "mtime=$(stat -c %Y "$W/sub/deep/b.c")"
has_out "version=8.5"
vm 0 show "$W/sub/empty"
has_out "checksum=d41d8cd98f00b204e9800998ecf8427e"
has_out "fetch-size=0"
vm 0 show "$W/sub/my file.txt"
has_out "fetch-size=7"
# The folders above got directory records.
vm 0 show "$W/sub/deep"
has_out "version=8.5"
exists "$W/.vmeta/sub.vmd"
exists "$W/sub/.vmeta/deep.vmd"
# FIFOs and what lies behind a linked folder are not tracked; links are, as themselves.
absent "$W/sub/.vmeta/fifo.vmi"
exists "$W/.vmeta/filelink.vmi"
exists "$W/.vmeta/link.vmi"
absent "$OUT/.vmeta"
vm 1 track "$W/sub/fifo"
has_err "vmeta: QRXCLI0000110E"
vm 0 track "$W/filelink"
vm 0 show "$W/filelink"
has_out "link-target=$OUT/s.c"
vm 1 track "$W/link/s.c"
has_err "vmeta: QRXCLI0000101E"
absent "$OUT/.vmeta"
vm 1 track "$W/link/../../outside/s.c"
has_err "vmeta: QRXCLI0000101E"
vm 1 track "$OUT/s.c"
has_err "vmeta: QRXCLI0000101E \"$OUT/s.c\" is not inside a work area"
vm 1 track "$W/nothing-here"
has_err "vmeta: QRXCLI0000103E"
vm 1 show "$W/.vmeta/a.c.vmi"
has_err "vmeta: QRXCLI0000102E"

# Options, and a second track that keeps what the first one stored.
vm 0 track "$W/a.c" --spec "/proj/a.c" --version 3 --uid 41
vm 0 show "$W/a.c"
has_out "item-spec=$(hex /proj/a.c)"
has_out "file-version=3"
has_out "item-uid=41"
echo "alpha changed" >"$W/a.c"
vm 0 track "$W/a.c"
vm 0 show "$W/a.c"
has_out "checksum=$(md5 "$W/a.c")"
has_out "fetch-size=14"
has_out "item-spec=$(hex /proj/a.c)"
has_out "item-uid=41"
vm 0 track "$W/sub/deep/b.c" "$W/sub/deep" "$W/sub/deep/b.c" --uid 200
vm 0 show "$W/sub/deep/b.c"
has_out "item-uid=200"
vm 0 track "$W/sub/deep" --spec S --uid 100
vm 0 show "$W/sub/deep/b.c"
has_out "item-spec=$(hex S/b.c)"
has_out "item-uid=100"

# A record shown as XML.
vm 0 show --xml "$W/a.c"
has_out "<Velmontari.Metadata.ItemMetadata>"
has_out "<property name=\"checksum\">$(md5 "$W/a.c")</property>"
vm 1 show "$W/untracked.c"
has_err "vmeta: QRXMDT6900096E There is no record file \"$W/.vmeta/untracked.c.vmi\"."
vm 1 show "$OUT/s.c"
has_err "vmeta: QRXCLI0000101E"

# A record file that cannot be read, and a record folder that takes no new file.
if [ "$can_be_nobody" = 1 ]; then
  chmod 000 "$W/.vmeta/a.c.vmi"
  as_nobody 1 show "$W/a.c"
  has_err "vmeta: QRXFSL0000202E"
  chmod 644 "$W/.vmeta/a.c.vmi"
else
  echo "SKIP: unreadable record file (no setpriv)"
fi
if [ "$can_make_read_only" = 1 ]; then
  mkdir -p "$W/ro"
  echo "ro" >"$W/ro/r.c"
  mkdir "$W/ro/.vmeta"
  read_only "$W/ro/.vmeta"
  vm 1 track "$W/ro/r.c"
  has_err "vmeta: QRXFSL0000209E The property file cannot be written"
  writable "$W/ro/.vmeta"
  absent "$W/ro/.vmeta/r.c.vmi"
  rm -rf "$W/ro"
else
  echo "SKIP: read-only record folder (chattr refused)"
fi

# Progress: forced on, the line shows and is cleared at the end.
mkdir -p "$W/many"
for i in $(seq 1 300); do echo "$i" >"$W/many/f$i"; done
VMETA_PROGRESS=1 vm 0 track "$W/many"
has_err "track: "
has_err "files/s"
[ "${err: -1}" = $'\r' ] || fail "the progress line is not cleared at the end"
VM_READ_THREADS=1 vm 0 track "$W/many"
vm 0 show "$W/many/f300"
has_out "checksum=$(md5 "$W/many/f300")"
# One thread or several: the same records.
mkdir -p "$T/t1" "$T/t8"
for n in 1 8; do
  for d in $(seq 1 12); do
    mkdir -p "$T/t$n/d$d/e"
    for i in $(seq 1 20); do echo "$d $i" >"$T/t$n/d$d/f$i"; echo "$i" >"$T/t$n/d$d/e/g$i"; done
  done
  touch -d "2020-05-06 07:08:09" $(find "$T/t$n" -type f)
  vm 0 init "$T/t$n"
  VM_READ_THREADS=$n vm 0 track "$T/t$n"
done
diff -r -x statcache "$T/t1" "$T/t8" >/dev/null || fail "records differ between one thread and eight"
same "$(find "$T/t8" -name '*.vmi' | wc -l)" 480
# The first unreadable file in path order is the one reported, however many threads run.
if [ "$can_be_nobody" = 1 ]; then
  chmod -R a+rwX "$T/t8"
  chmod 000 "$T/t8/d3/f7" "$T/t8/d9/f2"
  for n in 1 8; do
    VM_READ_THREADS=$n as_nobody 1 track "$T/t8"
    has_err "vmeta: QRXCLI0000111E Cannot read the file \"$T/t8/d3/f7\""
  done
fi

# ---------------------------------------------------------------------------------------------
# mv
# ---------------------------------------------------------------------------------------------
W2=$T/w2
vm 0 init "$W2"
echo "w2" >"$W2/x.c"
vm 0 track "$W2/x.c"

vm 0 mv "$W/sub/my file.txt" "$W/sub/renamed.txt"
absent "$W/sub/my file.txt"
exists "$W/sub/renamed.txt"
vm 0 show "$W/sub/renamed.txt"
has_out "moved-from=sub/my file.txt"
has_out "fetch-size=7"
vm 1 show "$W/sub/my file.txt"
# Into a folder, and back where it first stood: the moved-from value goes.
vm 0 mv "$W/sub/renamed.txt" "$W/other"
exists "$W/other/renamed.txt"
vm 0 show "$W/other/renamed.txt"
has_out "moved-from=sub/my file.txt"
vm 0 mv "$W/other/renamed.txt" "$W/sub/my file.txt"
vm 0 show "$W/sub/my file.txt"
grep -q "moved-from=." <<<"$out" && fail "moved-from kept after moving back"

# Refused moves change nothing.
before_a=$("$V" show "$W/a.c")
before_o=$("$V" show "$W/other/o.c")
vm 1 mv "$W/a.c" "$W/other/o.c"
has_err "vmeta: QRXCLI0000105E"
same "$(cat "$W/other/o.c")" "other"
same "$("$V" show "$W/a.c")" "$before_a"
same "$("$V" show "$W/other/o.c")" "$before_o"
vm 1 mv "$W/a.c" "$W2/a.c"
has_err "vmeta: QRXCLI0000106E"
exists "$W/a.c"
absent "$W2/a.c"
same "$("$V" show "$W/a.c")" "$before_a"
echo "new" >"$W/new.c"
vm 1 mv "$W/new.c" "$W/new2.c"
has_err "vmeta: QRXCLI0000104E"
exists "$W/new.c"
vm 1 mv "$W/sub" "$W/sub/deep/inside"
has_err "vmeta: QRXCLI0000107E"
vm 1 mv "$W" "$T/elsewhere"
has_err "vmeta: QRXCLI0000113E"
vm 1 mv "$W/a.c" "$W/no/such/folder/a.c"
has_err "vmeta: QRXCLI0000103E"
vm 1 mv "$W/gone.c" "$W/b.c"
has_err "vmeta: QRXCLI0000103E"

if [ "$can_make_read_only" = 1 ]; then
  # The source's record folder refuses the delete: the record written at the target goes
  # again, and the file stays.
  read_only "$W/.vmeta"
  vm 1 mv "$W/a.c" "$W/other/a.c"
  has_err "nothing was moved"
  writable "$W/.vmeta"
  exists "$W/a.c"
  absent "$W/other/a.c"
  absent "$W/other/.vmeta/a.c.vmi"
  same "$("$V" show "$W/a.c")" "$before_a"
  # The target's record folder refuses the record.
  read_only "$W/other/.vmeta"
  vm 1 mv "$W/a.c" "$W/other/a.c"
  has_err "nothing was moved"
  writable "$W/other/.vmeta"
  exists "$W/a.c"
  absent "$W/other/a.c"
  same "$("$V" show "$W/a.c")" "$before_a"
  # The target folder refuses the file while its record folder takes the record: the record
  # is put back.
  read_only "$W/other"
  vm 1 mv "$W/a.c" "$W/other/a.c"
  has_err "nothing was moved"
  writable "$W/other"
  exists "$W/a.c"
  absent "$W/other/a.c"
  absent "$W/other/.vmeta/a.c.vmi"
  same "$("$V" show "$W/a.c")" "$before_a"
  # A new target folder: the record folder the move made there goes again.
  mkdir "$W/fresh"
  read_only "$W/fresh"
  vm 1 mv "$W/a.c" "$W/fresh/a.c"
  writable "$W/fresh"
  absent "$W/fresh/.vmeta"
  same "$("$V" show "$W/a.c")" "$before_a"
fi

# A folder moves with the records of everything inside it.
vm 0 mv "$W/sub" "$W/moved"
absent "$W/sub"
vm 0 show "$W/moved"
has_out "moved-from=sub"
vm 0 show "$W/moved/deep/b.c"
has_out "checksum=$(md5 "$W/moved/deep/b.c")"
vm 0 mv "$W/moved" "$W/sub"

# ---------------------------------------------------------------------------------------------
# forget
# ---------------------------------------------------------------------------------------------
vm 0 forget "$W/a.c"
exists "$W/a.c"
absent "$W/.vmeta/a.c.vmi"
vm 1 forget "$W/a.c"
has_err "vmeta: QRXMDT6900096E"
vm 1 forget "$OUT/s.c"
has_err "vmeta: QRXCLI0000101E"
vm 0 forget "$W/sub"
exists "$W/sub/deep/b.c"
absent "$W/sub/deep/.vmeta/b.c.vmi"
absent "$W/sub/.vmeta/deep.vmd"
absent "$W/.vmeta/sub.vmd"
vm 0 show "$W/other/o.c"
vm 0 forget "$W"
absent "$W/other/.vmeta/o.c.vmi"
vm 0 show "$W"
has_out "project=Proj"


# ---------------------------------------------------------------------------------------------
# status after each kind of change, in a work area of its own
# ---------------------------------------------------------------------------------------------
S=$T/s
vm 0 init "$S"
mkdir -p "$S/d/e" "$S/f"
for name in a b c; do
  echo "$name" >"$S/$name.c"
  echo "$name$name" >"$S/d/$name.c"
  echo "$name$name$name" >"$S/d/e/$name.c"
done
vm 0 track "$S"
vm 0 -C "$S" status
has_out "Work area $S"
has_out "Nothing changed."
has_out "9 tracked files unchanged."
vm 0 -C "$S" status --short
same "$out" ""
vm 0 -C "$S" status --short --all
same "$(grep -c '^unchanged ' <<<"$out")" 9
(cd "$S/d" && "$V" status --short >/dev/null) || fail "status in a folder of the work area"

# One change of each kind; every other file stays unchanged.
echo "more" >>"$S/a.c"
rm "$S/b.c"
vm 0 mv "$S/c.c" "$S/f/moved.c"
echo "new" >"$S/new.c"
vm 0 mv "$S/d" "$S/dd"
vm 0 -C "$S" status --short
same "$out" "modified  a.c
missing   b.c
moved     d/ -> dd/
moved     c.c -> f/moved.c
untracked new.c"
vm 0 -C "$S" status
has_out "Modified:"
has_out "Moved:"
has_out "        c.c -> f/moved.c"
has_out "Missing:"
has_out "Untracked:"
has_out "6 tracked files unchanged."
# The same size and another time: the checksum decides, or the time when checksums are off.
# Other bytes of the same size under the same whole second are found too: the record keeps the
# time to the nanosecond, and the stat cache the change time.
touch -d "2001-02-03 04:05:06" "$S/dd/a.c"
vm 0 -C "$S" status --short
grep -q "dd/a.c" <<<"$out" && fail "a touched file with its old content is not modified"
VM_USE_CHECKSUMS=0 vm 0 -C "$S" status --short
has_out "modified  dd/a.c"
stamp=$(stat -c %Y "$S/dd/b.c")
printf 'BB\n' >"$S/dd/b.c"
touch -d "@$stamp" "$S/dd/b.c"
vm 0 -C "$S" status --short
has_out "modified  dd/b.c"
vm 0 -C "$S" status --short --checksums
has_out "modified  dd/b.c"
has_out "modified  a.c"
# A moved file that changed too.
echo "grown" >>"$S/f/moved.c"
vm 0 -C "$S" status
has_out "        c.c -> f/moved.c (modified)"
# Records that cannot be read: the error is reported, nothing is shown as changed.
if [ "$can_be_nobody" = 1 ]; then
  chmod 000 "$S/dd/e/.vmeta/a.c.vmi"
  as_nobody 1 status "$S"
  has_err "vmeta: QRXFSL0000202E"
  chmod 644 "$S/dd/e/.vmeta/a.c.vmi"
fi
# A tracked empty file replaced by a FIFO is not read (that would block): its type changed.
: >"$S/f/empty"
vm 0 track "$S/f/empty"
rm "$S/f/empty"
mkfifo "$S/f/empty"
touch -d "2001-02-03" "$S/f/empty"
vm 0 -C "$S" status --short
has_out "typechange f/empty"
no_err
vm 1 status "$OUT"
has_err "vmeta: QRXCLI0000101E"
vm 1 status "$S/no/such/a.c"
has_err "vmeta: QRXCLI0000103E"
vm 0 status --view-xml "$S"
has_out "<?xml"
has_out "<Velmontari.Providers.MetadataFolderProvider>"
has_out "<property name=\"checksum\">$(md5 "$S/dd/e/b.c")</property>"

# Folders moved into moved folders: every entry below them is judged, and shown, where its file
# now is, with read-ahead on and off; the content check finds each file at that place.
M=$T/m
vm 0 init "$M"
mkdir -p "$M/a/b/c" "$M/x" "$M/y/z"
for name in a/b/c/f.c a/b/g.c y/z/h.c x/k.c top.c; do echo "$name" >"$M/$name"; done
vm 0 track "$M"
vm 0 mv "$M/a/b" "$M/x/bb"
vm 0 mv "$M/y/z" "$M/x/bb/zz"
vm 0 mv "$M/x/bb/c/f.c" "$M/y/f2.c"
echo new >"$M/x/bb/new.c"
echo new >"$M/x/bb/zz/new2.c"
echo grown >>"$M/x/bb/zz/h.c"
moved_short="moved     a/b/ -> x/bb/
untracked x/bb/new.c
moved     y/z/ -> x/bb/zz/
modified  x/bb/zz/h.c
untracked x/bb/zz/new2.c
moved     a/b/c/f.c -> y/f2.c"
for threads in 1 4; do
  VM_READ_THREADS=$threads vm 0 -C "$M" status --short
  same "$out" "$moved_short"
  VM_READ_THREADS=$threads vm 0 -C "$M" status --short --checksums
  same "$out" "$moved_short"
done
vm 0 -C "$M" status --short --all
same "$(grep '^unchanged ' <<<"$out")" "unchanged top.c
unchanged x/bb/g.c
unchanged x/k.c"
vm 0 -C "$M" status --short "x/bb"
same "$out" "$(sed -n 2,5p <<<"$moved_short")"

# Thousands of files in three folders, read with one thread, with three and with every core:
# each change is found wherever in the walk it lies (by size, by content after another time,
# by content alone under --checksums), the unchanged files are counted, and the entries come
# out in path order, the same whatever the number of threads.
L=$T/many
vm 0 init "$L"
for d in 0 1 2; do
  mkdir -p "$L/d$d"
  for ((f = 0; f < 3000; f++)); do echo "file $f of $d" >"$L/d$d/f$f.c"; done
done
vm 0 track "$L"
changes=()
# Grown (the size decides): modified.
for ((f = 7; f < 3000; f += 400)); do
  echo more >>"$L/d1/f$f.c"
  changes+=("d1/f$f.c modified")
done
# Touched, the bytes kept (the content decides): unchanged.
for ((f = 100; f < 150; f++)); do touch -d "2001-02-03" "$L/d0/f$f.c"; done
# The same size, other bytes, another time (the content decides): modified.
for ((f = 2900; f < 2940; f++)); do
  echo "FILE $f of 2" >"$L/d2/f$f.c"
  touch -d "2001-02-03" "$L/d2/f$f.c"
  changes+=("d2/f$f.c modified")
done
# The same size and whole second, other bytes: the time to the nanosecond tells them apart.
content_only=()
for ((f = 1500; f < 1520; f++)); do
  stamp=$(stat -c %Y "$L/d1/f$f.c")
  echo "FILE $f of 1" >"$L/d1/f$f.c"
  touch -d "@$stamp" "$L/d1/f$f.c"
  content_only+=("d1/f$f.c modified")
done
rm "$L/d0/f2999.c" "$L/d2/f0.c"
changes+=("d0/f2999.c missing" "d2/f0.c missing")
echo new >"$L/d1/new.c"
echo new >"$L/d2/f0.c.new"
changes+=("d1/new.c untracked" "d2/f0.c.new untracked")
short_of() { printf '%s\n' "$@" | LC_ALL=C sort | awk '{ printf "%-9s %s\n", $2, $1 }'; }
many_short=$(short_of "${changes[@]}" "${content_only[@]}")
many_checked=$many_short
unchanged=$((9000 - ${#changes[@]} - ${#content_only[@]} + 2))
for threads in 1 3 cores; do
  if [ "$threads" = cores ]; then unset VM_READ_THREADS; else export VM_READ_THREADS=$threads; fi
  vm 0 -C "$L" status --short
  same "$out" "$many_short"
  vm 0 -C "$L" status --short --checksums
  same "$out" "$many_checked"
  vm 0 -C "$L" status
  has_out "$unchanged tracked files unchanged."
  vm 0 -C "$L" status --short --all
  same "$(grep -c '^unchanged ' <<<"$out")" "$unchanged"
  same "$(grep -v '^unchanged ' <<<"$out")" "$many_short"
  same "$(sed 's/^[a-z]* *//' <<<"$out")" "$(sed 's/^[a-z]* *//' <<<"$out" | LC_ALL=C sort)"
done
unset VM_READ_THREADS

# ---------------------------------------------------------------------------------------------
# status on trees as people change them: each case a way the status once lied
# ---------------------------------------------------------------------------------------------
H=$T/h
vm 0 init "$H"
mkdir -p "$H/d" "$H/e" "$H/g"
for name in same racy moved gone kind folder old-time neg-time far-time d/x d/y e/z g/w; do
  echo "content of $name" >"$H/$name"
done
# Long before track, so that only what the stat cache knows can tell an edit put back in time.
touch -d "2020-01-02 03:04:05.678901234" "$H/same"
vm 0 track "$H"
# A rewrite of the same size within the same second as track, and one after a status that
# puts its time back to the nanosecond: both are edits.
printf 'CONTENT of racy\n' >"$H/racy"
vm 0 -C "$H" status --short
same "$out" "modified  racy"
stamp=$(stat -c %.9Y "$H/same")
printf 'CONTENT of same\n' >"$H/same"
touch -d "@$stamp" "$H/same"
vm 0 -C "$H" status --short
same "$out" "modified  racy
modified  same"
# Kinds: a file that became a folder is missing with the folder untracked (the one path shown
# twice); a folder that became a file is missing as a folder; a file that became a link changed
# its type.
rm "$H/kind" "$H/folder"
mkdir "$H/kind"
echo inside >"$H/kind/inside"
ln -s racy "$H/folder"
rm -r "$H/e"
echo "now a file" >"$H/e"
vm 0 -C "$H" status --short
has_block "missing   e/
untracked e"
has_out "typechange folder"
has_block "missing   kind
untracked kind/"
# A folder renamed by hand is missing at its old name and untracked at its new one, whatever
# its metadata folder holds.
mv "$H/d" "$H/dd"
vm 0 -C "$H" status --short
has_out "missing   d/"
has_block "untracked dd/ (holds 2 records not linked here)
missing   e/"
vm 0 -C "$H" status --short --untracked=all
has_block "untracked dd/ (holds 2 records not linked here)
untracked dd/x
untracked dd/y"
grep -q "dd/x -> \|unchanged" <<<"$out" && fail "files of a folder renamed by hand are untracked"
# A moved file deleted at its new place is missing there, with where it came from; a new file
# at the old place is untracked: each path once.
vm 0 mv "$H/moved" "$H/moved2"
rm "$H/moved2"
echo "a new one" >"$H/moved"
vm 0 -C "$H" status --short
has_block "untracked moved
missing   moved -> moved2"
# A moved file that changed keeps saying so in the short form.
vm 0 mv "$H/gone" "$H/g/gone"
echo grown >>"$H/g/gone"
vm 0 -C "$H" status --short
has_out "moved     gone -> g/gone (modified)"
# Times the record cannot hold (0, before 1970, after 2038): judged by size, then content; no
# error. The same bytes are unchanged, other bytes of the same size modified.
touch -d @0 "$H/old-time"
touch -d @-86400 "$H/neg-time"
touch -d @4102444800 "$H/far-time"
vm 0 -C "$H" status --short
no_err
grep -q -- "-time" <<<"$out" && fail "files with odd times and their old bytes are unchanged"
printf 'CONTENT of neg-time\n' >"$H/neg-time"
touch -d @-86400 "$H/neg-time"
vm 0 -C "$H" status --short
has_out "modified  neg-time"
# A damaged record is named with its code; the rest of the status is still shown.
printf 'no key here\n' >"$H/g/.vmeta/w.vmi"
vm 1 -C "$H" status --short
has_err "vmeta: QRXFSL"
has_out "unknown   g/w"
has_out "modified  neg-time"
rm "$H/g/.vmeta/w.vmi"
# A folder the user cannot read is named, and the status never says nothing changed there.
if [ "$can_be_nobody" = 1 ]; then
  U=$T/unreadable
  mkdir -p "$U/secret"
  echo s >"$U/secret/s"
  vm 0 init "$U"
  vm 0 track "$U"
  chown -R 65534:65534 "$U"
  chmod 000 "$U/secret"
  as_nobody 1 -C "$U" status
  has_err "vmeta: QRXCLI0000112E Cannot read the folder \"$U/secret\""
  grep -q "^Nothing changed.$" <<<"$out" && fail "nothing changed, over a folder not looked at"
  has_out "Nothing changed in what could be read"
  chmod 755 "$U/secret"
fi
# A metadata folder that is a link is named, never read through.
mkdir -p "$H/linked"
echo l >"$H/linked/l"
vm 0 track "$H/linked/l"
mv "$H/linked/.vmeta" "$T/elsewhere-meta"
ln -s "$T/elsewhere-meta" "$H/linked/.vmeta"
vm 1 -C "$H" status --short linked
has_err "vmeta: QRXCLI0000112E Cannot read the folder \"$H/linked/.vmeta\""
rm "$H/linked/.vmeta"
mv "$T/elsewhere-meta" "$H/linked/.vmeta"
# Moves as git sees them: a file moved out of a moved folder names where it first stood; a
# moved file edited to the same size and time is still modified; a move into a folder renamed
# by hand is refused until that rename is recorded; a moved link that became a file is "RT".
G=$T/moves
vm 0 init "$G"
mkdir -p "$G/a/b" "$G/c"
echo one >"$G/a/b/one"
echo two >"$G/a/two"
echo c >"$G/c/c"
ln -s one "$G/a/b/link"
touch -h -d "2020-01-02" "$G/a/b/one" "$G/a/two"
vm 0 track "$G"
vm 0 -C "$G" status
vm 0 mv "$G/a" "$G/x"
vm 0 mv "$G/x/b/one" "$G/one"
stamp=$(stat -c %.9Y "$G/x/two")
printf 'TWO\n' >"$G/x/two"
touch -d "@$stamp" "$G/x/two"
vm 0 mv "$G/x/two" "$G/two"
vm 0 mv "$G/x/b/link" "$G/link"
rm "$G/link"
echo "a file" >"$G/link"
vm 0 -C "$G" status --porcelain
same "$out" "RT a/b/link -> link
R  a/b/one -> one
RM a/two -> two
R  a/ -> x/"
mv "$G/c" "$G/d"
vm 1 mv "$G/one" "$G/d/one"
has_err "vmeta: QRXCLI0000137E"
exists "$G/one"
# Also below a new folder the work area has no record of.
mkdir "$G/new"
mv "$G/d" "$G/new/d"
vm 1 mv "$G/one" "$G/new/d/one"
has_err "vmeta: QRXCLI0000137E \"$G/new/d\""
mv "$G/new/d" "$G/d"
rmdir "$G/new"
vm 0 mv --after "$G/c" "$G/d"
vm 0 mv "$G/one" "$G/d/one"
# A move notes itself beside the stat cache in a line; the next status takes it in.
exists "$G/.vmeta/statcache.moves"
vm 0 -C "$G" status --porcelain
has_block "R  c/ -> d/
R  a/b/one -> d/one"
absent "$G/.vmeta/statcache.moves"
# A work area inside another is one entry of the outer status, never judged from outside.
vm 0 init "$H/inner"
echo inner >"$H/inner/i"
vm 0 track "$H/inner"
echo more >>"$H/inner/i"
vm 0 -C "$H" status --short
has_out "nested    inner/"
grep -q "inner/i" <<<"$out" && fail "the outer status judged a file of the inner work area"
# Links are tracked as themselves: another target is modified, a deleted one missing, a file in
# a link's place changed type; the execute bit is part of a file; an edit of the same size put
# back to the very same time right after track is found by its change time.
K=$T/k
vm 0 init "$K"
echo aa >"$K/a"
echo bb >"$K/b"
echo run >"$K/run.sh"
ln -s a "$K/to-a"
ln -s a "$K/to-be-file"
ln -s / "$K/to-root"
touch -d "2020-01-02 03:04:05.678901234" "$K/a"
vm 0 track "$K"
vm 0 -C "$K" status --short
same "$out" ""
stamp=$(stat -c %.9Y "$K/a")
printf 'AA\n' >"$K/a"
touch -d "@$stamp" "$K/a"
rm "$K/to-a" "$K/to-root" "$K/to-be-file"
ln -s b "$K/to-a"
echo "a file now" >"$K/to-be-file"
chmod +x "$K/run.sh"
vm 0 -C "$K" status --short
same "$out" "modified  a
modified  run.sh
modified  to-a
typechange to-be-file
missing   to-root"
chmod -x "$K/run.sh"
vm 0 -C "$K" status --short
grep -q "run.sh" <<<"$out" && fail "the execute bit put back is no change"

# More folders than the process may hold open at once: each is opened in its turn.
F=$T/folders
vm 0 init "$F"
for ((d = 0; d < 150; d++)); do mkdir -p "$F/d$d"; echo "$d" >"$F/d$d/f"; done
vm 0 track "$F"
echo more >>"$F/d149/f"
out=$(ulimit -n 64 && VM_READ_THREADS=4 "$V" -C "$F" status --short 2>&1)
same "$out" "modified  d149/f"

# Every file touched: the next status proves them by content once and keeps the proof; the one
# after it finds every file in the stat cache and has nothing to write.
C=$T/c
vm 0 init "$C"
for name in a b c; do echo "$name" >"$C/$name"; done
vm 0 track "$C"
sleep 0.1
touch -d "2001-02-03" "$C/a" "$C/b" "$C/c"
vm 0 -C "$C" status --short
same "$out" ""
for name in a b c; do grep -qa "$name" "$C/.vmeta/statcache" || fail "$name is not in the cache"; done
cached=$(stat -c %.9Y "$C/.vmeta/statcache")
vm 0 -C "$C" status --short
same "$(stat -c %.9Y "$C/.vmeta/statcache")" "$cached"
# A work area that cannot be written: the status is the same, with no cache kept.
if [ "$can_make_read_only" = 1 ]; then
  rm -f "$C/.vmeta/statcache" "$C/.vmeta/lock"
  read_only "$C/.vmeta"
  vm 0 -C "$C" status --short
  same "$out" ""
  no_err
  writable "$C/.vmeta"
  absent "$C/.vmeta/statcache"
fi
# A damaged, cut or foreign cache is not the truth: it is read as empty and written anew.
printf 'A\n' >"$C/a"
touch -d "2001-02-03" "$C/a"
vm 0 -C "$C" status --short
same "$out" "modified  a"
cp "$C/.vmeta/statcache" "$T/statcache"
size=$(stat -c %s "$T/statcache")
for ((cut = 0; cut < size; cut += 5)); do
  head -c "$cut" "$T/statcache" >"$C/.vmeta/statcache"
  vm 0 -C "$C" status --short
  same "$out" "modified  a"
done
for byte in 9 20 30 60 100; do
  cp "$T/statcache" "$C/.vmeta/statcache"
  printf '\377' | dd of="$C/.vmeta/statcache" bs=1 seek="$byte" conv=notrunc status=none
  vm 0 -C "$C" status --short
  same "$out" "modified  a"
done
head -c 4000 /dev/urandom >"$C/.vmeta/statcache"
vm 0 -C "$C" status --short
same "$out" "modified  a"

# ---------------------------------------------------------------------------------------------
# the command line as git users know it: paths, quoting, forms for scripts, exit codes
# ---------------------------------------------------------------------------------------------
P=$T/p
vm 0 init "$P"
mkdir -p "$P/sub/deep" "$P/other"
echo top >"$P/top.c"
echo a >"$P/sub/a.h"
echo b >"$P/sub/deep/b.h"
echo o >"$P/other/o.c"
vm 0 track "$P"
echo more >>"$P/sub/a.h"
echo more >>"$P/other/o.c"
rm "$P/top.c"
# From a subfolder, paths are relative to it, and each can be pasted back.
vm 0 -C "$P/sub" status --short
same "$out" "modified  a.h"
vm 0 -C "$P/sub" status --short ..
same "$out" "modified  ../other/o.c
modified  a.h
missing   ../top.c"
vm 0 -C "$P/sub" show a.h
has_out "fetch-size=2"
# Any number of paths, files and folders, gone ones too; --porcelain is from the root.
vm 0 -C "$P" status --short sub/a.h top.c other
same "$out" "modified  other/o.c
modified  sub/a.h
missing   top.c"
vm 0 -C "$P/sub/deep" status --porcelain ../a.h ../../top.c
same "$out" " M sub/a.h
 D top.c"
vm 0 -C "$P" -C sub status --short a.h
same "$out" "modified  a.h"
vm 1 -C "$P/none" status
has_err "vmeta: QRXCLI0000132E"
# --exit-code: 1 when anything changed, 0 when nothing did, 128 on an error.
vm 1 -C "$P" status --exit-code --short sub
vm 0 -C "$P" status --exit-code --short sub/deep
same "$out" ""
vm 128 status --exit-code "$OUT"
has_err "vmeta: QRXCLI0000101E"
# Colour only when asked for or on a terminal, never with NO_COLOR.
vm 0 -C "$P" status --short --color=always sub
has_out $'\033[31mmodified \033[m sub/a.h'
vm 0 -C "$P" status --short sub
[[ "$out" == *$'\033'* ]] && fail "colour on a pipe"
if command -v script >/dev/null; then
  out=$(cd "$P" && NO_COLOR=1 script -qc "$V status --short sub" /dev/null)
  [[ "$out" == *$'\033['* ]] && fail "colour under NO_COLOR"
  out=$(cd "$P" && script -qc "$V status --short sub" /dev/null)
  [[ "$out" == *$'\033['* ]] || fail "no colour on a terminal"
fi
vm 2 -C "$P" status --color=sometimes
vm 2 -C "$P" status --untracked=some

# Names that could be misread: quoted for people and in porcelain, exact under -z and in XML.
Q=$T/q
vm 0 init "$Q"
names=($'new\nline' $'tab\there' 'say "hi"' 'back\slash' 'a -> b' ' lead' 'trail ' '-dash'
  $'bad\xff\xfeutf8' 'café' 'plain')
for name in "${names[@]}"; do printf '%s' "$name" >"$Q/$name"; done
mkdir "$Q/moved-from"
printf 'm' >"$Q/moved-from/"$'\x01'"odd"
vm 0 track "$Q"
vm 0 mv "$Q/plain" "$Q/"$'\n'"plain -> moved"
printf 'changed' >"$Q/say \"hi\""
rm "$Q/tab"$'\t'"here"
mkdir "$Q/newdir"
echo x >"$Q/newdir/x"
vm 0 -C "$Q" status --short
has_out $'modified  "say \\"hi\\""'
has_out $'missing   "tab\\there"'
has_out $'moved     plain -> "\\nplain -> moved"'
has_out 'untracked newdir/'
vm 0 -C "$Q" status --short --untracked=all
has_out 'untracked newdir/x'
# Every name back exactly from -z, and the same entries from the XML document.
declare -A code_of=()
vm 0 -C "$Q/newdir" status --porcelain -z --untracked=all --all ..
porcelain_entries=()
while IFS= read -r -d '' field; do
  code=${field:0:2}
  path=${field:3}
  from=""
  if [ "${code:0:1}" = R ]; then IFS= read -r -d '' from; fi
  porcelain_entries+=("$code|$path|$from")
done < <(cd "$Q/newdir" && "$V" status --porcelain -z --untracked=all --all ..)
has_entry() {
  local entry
  for entry in "${porcelain_entries[@]}"; do [ "$entry" = "$1" ] && return; done
  fail "-z lacks the entry [$1]"
}
for name in "${names[@]}"; do
  case "$name" in
    plain) want="R |"$'\n'"plain -> moved|plain" ;;
    'say "hi"') want=" M|$name|" ;;
    $'tab\there') want=" D|$name|" ;;
    *) want="  |$name|" ;;
  esac
  has_entry "$want"
done
has_entry "??|newdir/x|"
has_entry "  |moved-from/"$'\x01'"odd|"
if [ -n "$XML_ENTRIES" ]; then
  xml_entries=()
  while IFS= read -r -d '' state && IFS= read -r -d '' path && IFS= read -r -d '' from; do
    xml_entries+=("$state|$path|$from")
  done < <(cd "$Q" && "$V" status --xml --untracked=all --all | "$XML_ENTRIES")
  [ "${#xml_entries[@]}" = "${#porcelain_entries[@]}" ] ||
    fail "the XML has ${#xml_entries[@]} entries, porcelain ${#porcelain_entries[@]}"
  declare -A state_of=([" M"]=modified [" D"]=missing ["R "]=moved ["??"]=untracked ["  "]=unchanged)
  for ((i = 0; i < ${#porcelain_entries[@]}; i++)); do
    IFS='|' read -r code rest <<<"${porcelain_entries[$i]}"
    want="${state_of[$code]:-?}|${porcelain_entries[$i]#*|}"
    [ "${xml_entries[$i]}" = "$want" ] || fail "XML entry [${xml_entries[$i]}], porcelain [$want]"
  done
  vm 0 -C "$Q" status --xml --all
  has_out 'path-encoding="hex"'
fi

# Ignore rules: they hide untracked entries, an include pattern brings one back, and a tracked
# file is never hidden.
X=$T/x
vm 0 init "$X"
mkdir -p "$X/build/keep" "$X/src/build" "$X/doc"
for name in a.o src/b.o src/main.c build/out build/keep/k.txt src/build/gen TODO src/TODO \
  doc/x.html tracked.o; do echo "$name" >"$X/$name"; done
vm 0 track "$X/tracked.o"
vm 0 -C "$X" exclude add '*.o' build/ /TODO 'doc/**/*.html'
vm 0 -C "$X/src" exclude add --include 'build/keep/'
vm 0 -C "$X" exclude list
same "$out" '*.o
build/
/TODO
doc/**/*.html'
vm 0 -C "$X" exclude list --include
same "$out" "build/keep/"
echo changed >>"$X/tracked.o"
vm 0 -C "$X" status --short --untracked=all
same "$out" "untracked build/keep/k.txt
untracked src/TODO
untracked src/main.c
modified  tracked.o"
vm 0 -C "$X" exclude remove /TODO
vm 0 -C "$X" status --porcelain
has_out "?? TODO"
vm 1 -C "$X" exclude remove /TODO
has_err "vmeta: QRXCLI0000134E"
vm 2 -C "$X" exclude add ''
vm 2 -C "$X" exclude frob x
# track leaves out what the rules hide, but keeps a file tracked already; init takes patterns.
vm 0 track "$X"
vm 0 -C "$X" status --porcelain --all
has_out "   tracked.o"
has_out "   build/keep/k.txt"
grep -q "a.o\|src/build/gen" <<<"$out" && fail "track added files the rules hide"
vm 0 init "$T/xi" --exclude '*.tmp' --exclude 'cache/'
vm 0 -C "$T/xi" exclude list
same "$out" '*.tmp
cache/'
vm 2 init "$T/xi" --exclude ''
# show takes several paths.
vm 0 -C "$X" show tracked.o src/main.c
has_out "==> tracked.o <=="
has_out "==> src/main.c <=="

# ---------------------------------------------------------------------------------------------
# demo
# ---------------------------------------------------------------------------------------------
vm 0 demo "$T/demo"
has_out "$ vmeta track ."
has_out "Nothing changed."
has_out "modified  src/main.c"
has_out "missing   docs/old-notes.txt"
has_out "moved     src/helper.h -> include/helper.h"
has_out "untracked TODO.txt"
has_out "moved-from=src/helper.h"
vm 1 demo "$T/demo"
has_err "vmeta: QRXCLI0000105E"
TMPDIR=$T vm 0 demo
has_out "A sample work area in $T/vmeta-demo-"

# ---------------------------------------------------------------------------------------------
# store get|put: the record store
# ---------------------------------------------------------------------------------------------
R=$T/r
mkdir -p "$R"
echo "stored" >"$R/f.txt"
vm 1 store get "$R/f.txt"
has_err "vmeta: QRXCLI0000115E The record store has no record of \"$R/f.txt\"."
vm 0 store put "$R/f.txt" --spec /p/f.txt --version 4 --uid 12
no_err
vm 0 store get "$R/f.txt"
has_out "ITEM_SPEC=/p/f.txt"
has_out "UID=12"
has_out "FILE_VERSION=4"
has_out "FETCH_SIZE=7"
has_out "CHECKSUM=$(md5 "$R/f.txt")"
has_out "IS_MODIFIED=false"
echo "grown" >>"$R/f.txt"
vm 0 store get "$R/f.txt"
has_out "IS_MODIFIED=true"
# --keep keeps the stored facts, so the file still reads as modified; without it they are new.
vm 0 store put --keep "$R/f.txt" --spec /p/f.txt
vm 0 store get "$R/f.txt"
has_out "IS_MODIFIED=true"
vm 0 store put "$R/f.txt" --spec /p/f.txt
vm 0 store get "$R/f.txt"
has_out "IS_MODIFIED=false"
has_out "FETCH_SIZE=13"
vm 0 store put --placeholders "$R/f.txt"
vm 0 store get "$R/f.txt"
has_out "CHECKSUM=dummy"
has_out "ITEM_SPEC=$R/f.txt"
vm 1 store get "$R/none"
has_err "vmeta: QRXCLI0000115E"
has_err "there is no such file"
vm 1 store put "$R/none"
has_err "vmeta: QRXCLI0000103E"
vm 1 store put "$R"
has_err "vmeta: QRXCLI0000110E"
vm 0 store get --help
has_out "usage: vmeta store"
mkdir -p "$T/badstore"  # a folder where the record store's file should be
# blob: the same record through the entry point older callers use.
vm 0 store put "$R/f.txt" --spec /p/f.txt --uid 3
vm 0 store get "$R/f.txt"
stored=$out
vm 0 blob "$R/f.txt"
same "$out" "$stored"
vm 0 blob "$R/.vmeta/f.txt.vmi"
same "$out" "$stored"
vm 0 blob --details "$R/f.txt"
has_out "result=0"
has_out "change-type=1"
echo "again" >>"$R/f.txt"
vm 0 blob --details "$R/f.txt"
has_out "IS_MODIFIED=true"
has_out "change-type=2"
vm 0 blob "$R"
same "$out" "11 IS_DIR=true 18 IS_MODIFIED=nometa "
echo "loose" >"$R/loose.txt"
vm 1 blob "$R/loose.txt"
has_err "vmeta: QRXCLI0000115E"
VM_RECORD_STORE=$T/badstore vm 1 blob "$R/f.txt"
has_err "vmeta: QRXCLI0000116E The record store cannot be opened"
has_err "is not a regular file."
# A record store that cannot be opened.
VM_RECORD_STORE=$T/badstore vm 1 store get "$R/f.txt"
has_err "vmeta: QRXCLI0000116E"

# ---------------------------------------------------------------------------------------------
# track: links as themselves, the execute bit, times beyond 32 bits, kinds that change, files
# that change while they are read
# ---------------------------------------------------------------------------------------------
K=$T/k
vm 0 init "$K"
mkdir -p "$K/d" "$T/k-outside"
echo "plain" >"$K/plain"
echo "tool" >"$K/tool"
chmod 755 "$K/tool"
echo "far" >"$T/k-outside/far.c"
ln -s plain "$K/to-file"
ln -s d "$K/to-folder"
ln -s "$T/k-outside" "$K/out-folder"
ln -s ../nowhere "$K/d/dangling"
ln -s "$(printf 'odd\nname')" "$K/odd-target"
vm 0 track "$K"
no_err
# Each link: its target text, with the checksum and size of that text; never followed.
while IFS='|' read -r link target; do
  vm 0 show "$K/$link"
  has_out "link-target=${target//$'\n'/\\n}"
  has_out "checksum=$(printf '%s' "$target" | md5sum | cut -d' ' -f1)"
  has_out "fetch-size=${#target}"
  has_out "mtime=$(stat -c %Y "$K/$link")"
  grep -q "is-executable" <<<"$out" && fail "a link has an execute bit"
done <<EOT
to-file|plain
to-folder|d
out-folder|$T/k-outside
d/dangling|../nowhere
EOT
vm 0 show "$K/odd-target"
has_out 'link-target=odd\nname'
has_out "checksum=$(printf 'odd\nname' | md5sum | cut -d' ' -f1)"
has_out "fetch-size=8"
absent "$T/k-outside/.vmeta"
absent "$K/d/.vmeta/plain.vmi"
# The execute bit of regular files, and the full time beside the clamped seconds.
vm 0 show "$K/tool"
has_out "is-executable=1"
vm 0 show "$K/plain"
has_out "is-executable=0"
has_out "mtime-ns=$(stat -c %Y "$K/plain")"
grep -q "link-target" <<<"$out" && fail "a file has a link target"
while read -r when seconds nanoseconds; do
  touch -d "$when" "$K/plain"
  vm 0 track "$K/plain"
  vm 0 show "$K/plain"
  has_out "mtime=$seconds"
  has_out "mtime-ns=$nanoseconds"
done <<'EOT'
@0 0 0
@-100.25 -101 -100250000000
@5000000000.5 2147483647 5000000000500000000
@2147483647 2147483647 2147483647000000000
@17179869184 2147483647 9223372036854775807
EOT
touch "$K/plain"
# A file that became a link, and back: the facts of the old kind go, the rest stays.
vm 0 track --uid 7 "$K/tool"
rm "$K/tool"
ln -s plain "$K/tool"
vm 0 track "$K/tool"
vm 0 show "$K/tool"
has_out "link-target=plain"
has_out "item-uid=7"
grep -q "is-executable" <<<"$out" && fail "a file become link keeps its execute bit"
rm "$K/tool"
echo "tool again" >"$K/tool"
vm 0 track "$K/tool"
vm 0 show "$K/tool"
has_out "is-executable=0"
has_out "item-uid=7"
grep -q "link-target" <<<"$out" && fail "a link become file keeps its target"
# A FIFO, a socket or a device in a tracked folder is not tracked and raises nothing; named
# alone, it is refused.
mkfifo "$K/d/pipe"
vm 0 track "$K/d"
no_err
absent "$K/d/.vmeta/pipe.vmi"
vm 1 track "$K/d/pipe"
has_err "vmeta: QRXCLI0000110E"
# A file rewritten all the time while it is read: read again, then given up with its code;
# its record stays as it was and nothing of a mix is written.
dd if=/dev/zero of="$K/busy" bs=1M count=48 status=none
vm 0 track "$K/busy"
before_busy=$("$V" show "$K/busy")
(while :; do touch "$K/busy"; done) &
toucher=$!
vm 1 track "$K/busy" "$K/plain"
has_err "vmeta: QRXCLI0000151E \"$K/busy\" kept changing"
kill "$toucher"
wait "$toucher" 2>/dev/null
same "$("$V" show "$K/busy")" "$before_busy"
vm 0 show "$K/plain"
has_out "mtime-ns=$(stat -c %.9Y "$K/plain" | tr -d .)"
# --uid at the top of the range: the last file's uid must fit.
vm 0 track --uid 2147483647 "$K/plain"
vm 0 show "$K/plain"
has_out "item-uid=2147483647"
vm 2 track --uid 2147483647 "$K/plain" "$K/d"
has_err "leaves no room"
vm 0 show "$K/plain"
has_out "item-uid=2147483647"

# ---------------------------------------------------------------------------------------------
# mv --after: a move already made on disk gets its record moved; nothing on disk is renamed
# ---------------------------------------------------------------------------------------------
A=$T/after
vm 0 init "$A"
mkdir -p "$A/dir/in" "$A/nest"
echo "file" >"$A/f.c"
echo "inner" >"$A/dir/in/i.c"
ln -s f.c "$A/link"
echo "kept" >"$A/kept.c"
vm 0 init "$A/nest"
vm 0 track "$A"
before_i=$("$V" show "$A/dir/in/i.c")
# A file, a link and a folder, each moved by hand, then recorded.
while read -r from to; do
  inode=$(stat -c %i "$A/$from")
  mv "$A/$from" "$A/$to"
  vm 0 mv --after "$A/$from" "$A/$to"
  no_err
  same "$(stat -c %i "$A/$to")" "$inode"
  vm 0 show "$A/$to"
  has_out "moved-from=$from"
  vm 1 show "$A/$from"
done <<'EOT'
f.c g.c
link dir/link2
dir moved
EOT
absent "$A/.vmeta/dir.vmd"
vm 0 show "$A/moved/in/i.c"
same "$out" "$before_i"
vm 0 show "$A/moved/link2"
has_out "link-target=f.c"
# Refusals, each with its code; the records stay as they were.
mkdir -p "$A/newdir"
echo "loose" >"$A/loose.c"
echo "again" >"$A/again.c"
vm 0 track "$A/again.c"
mv "$A/again.c" "$A/back.c"
mv "$A/back.c" "$A/nest/back.c"
echo "taken" >"$A/taken.c"
mkdir -p "$A/kd"
echo "kf" >"$A/kf.c"
echo "kd" >"$A/kd/k.c"
vm 0 track "$A/taken.c" "$A/kf.c" "$A/kd"
rm -r "$A/kf.c" "$A/kd"
mkdir "$A/kf-now-folder"
echo "kd" >"$A/kd-now-file"
before_records=$(find "$A" -path '*/.vmeta/*' -type f | sort | xargs md5sum)
while read -r code from to; do
  vm 1 mv --after "$A/$from" "$A/$to"
  has_err "vmeta: $code"
done <<'EOT'
QRXCLI0000152E kept.c elsewhere.c
QRXCLI0000103E gone.c nowhere.c
QRXCLI0000153E kf.c kf-now-folder
QRXCLI0000153E kd kd-now-file
QRXCLI0000104E never.c loose.c
QRXCLI0000114E again.c taken.c
QRXCLI0000106E again.c nest/back.c
EOT
same "$(find "$A" -path '*/.vmeta/*' -type f | sort | xargs md5sum)" "$before_records"
vm 2 mv --after "$A/again.c"
has_err "usage: vmeta mv"

# ---------------------------------------------------------------------------------------------
# The work-area lock: writers wait for it, then give up naming its holder; it is free again
# as soon as its holder dies
# ---------------------------------------------------------------------------------------------
Q=$T/lock
vm 0 init "$Q"
echo "q" >"$Q/q.c"
vm 0 track "$Q/q.c"
before_q=$("$V" show "$Q/q.c")
# stop_holder: kills the holder, and the sleep it started, by their ids.
stop_holder() {
  local child
  child=$(ps -o pid= --ppid "$holder")
  kill -9 "$holder" $child 2>/dev/null
  wait "$holder" 2>/dev/null
}
flock -o -x "$Q/.vmeta/lock" sleep 30 >/dev/null 2>&1 &
holder=$!
sleep 0.2
while read -r status command; do
  # shellcheck disable=SC2086
  VMETA_LOCK_WAIT=0.3 vm "$status" $command
  has_err "vmeta: QRXCLI0000156E The work area \"$Q\" is in use by process $holder"
done <<EOT
1 mv $Q/q.c $Q/r.c
1 track $Q/q.c
1 forget $Q/q.c
1 init $Q
1 show $Q/q.c
EOT
exists "$Q/q.c"
absent "$Q/r.c"
stop_holder
same "$("$V" show "$Q/q.c")" "$before_q"
# A shared holder (a status) lets readers in and keeps writers out.
flock -o -s "$Q/.vmeta/lock" sleep 30 >/dev/null 2>&1 &
holder=$!
sleep 0.2
VMETA_LOCK_WAIT=0.3 vm 0 show "$Q/q.c"
VMETA_LOCK_WAIT=0.3 vm 1 mv "$Q/q.c" "$Q/r.c"
has_err "QRXCLI0000156E"
stop_holder
# Its holder dead, the lock is no one's: the next writer goes at once.
VMETA_LOCK_WAIT=0 vm 0 mv "$Q/q.c" "$Q/r.c"
exists "$Q/r.c"

# ---------------------------------------------------------------------------------------------
# A move left half done (its command killed): the next command finishes it when the entry is
# at its new place and undoes it otherwise, from the journal's copy of the record
# ---------------------------------------------------------------------------------------------
J=$T/journal
# journal FROM TO KIND: the journal a move of FROM to TO writes before its first change.
journal() {
  {
    printf 'from=%s\nkind=%s\nto=%s\n' "$1" "$3" "$2"
    "$V" show "$J/$1" | sed 's/^/record./'
  } >"$T/journal.new"
  mv "$T/journal.new" "$J/.vmeta/move-journal"
}
while read -r state want_at want_gone ended; do
  rm -rf "$J"
  vm 0 init "$J"
  echo "journal" >"$J/a.c"
  vm 0 track --uid 5 --spec /p/a.c "$J/a.c"
  facts_a=$("$V" show "$J/a.c")
  journal a.c b.c file
  case $state in
    before-move) ;;
    record-copied) cp "$J/.vmeta/a.c.vmi" "$J/.vmeta/b.c.vmi" ;;
    record-moved) mv "$J/.vmeta/a.c.vmi" "$J/.vmeta/b.c.vmi" ;;
    renamed) mv "$J/.vmeta/a.c.vmi" "$J/.vmeta/b.c.vmi" && mv "$J/a.c" "$J/b.c" ;;
    after-by-hand) mv "$J/a.c" "$J/b.c" ;;
    after-copied) cp "$J/.vmeta/a.c.vmi" "$J/.vmeta/b.c.vmi" && mv "$J/a.c" "$J/b.c" ;;
    record-lost) rm "$J/.vmeta/a.c.vmi" && mv "$J/a.c" "$J/b.c" ;;
  esac
  vm 0 show "$J"
  has_err "vmeta: QRXCLI0000154I The interrupted move of \"a.c\" to \"b.c\" was $ended."
  absent "$J/.vmeta/move-journal"
  exists "$J/$want_at"
  absent "$J/$want_gone"
  vm 0 show "$J/$want_at"
  same "$(grep -v '^moved-from=' <<<"$out")" "$facts_a"
  vm 1 show "$J/$want_gone"
done <<'EOT'
before-move a.c b.c undone
record-copied a.c b.c undone
record-moved a.c b.c undone
renamed b.c a.c finished
after-by-hand b.c a.c finished
after-copied b.c a.c finished
record-lost b.c a.c finished
EOT
# A journal that names places out of the work area ends nothing and touches nothing there.
mkdir -p "$T/victim/.vmeta"
echo "v" >"$T/victim/.vmeta/v.c.vmi"
for place in ../victim/v.c /etc/v.c .vmeta/x sub//v.c ./v.c; do
  printf 'from=%s\nkind=file\nto=b.c\nrecord.version=8.5\n' "$place" >"$T/journal.new"
  mv "$T/journal.new" "$J/.vmeta/move-journal"
  vm 1 mv "$J/b.c" "$J/c.c"
  has_err "vmeta: QRXCLI0000155E The journal of an interrupted move"
  exists "$T/victim/.vmeta/v.c.vmi"
  exists "$J/b.c"
done
rm "$J/.vmeta/move-journal"
# A folder's half-done move.
rm -rf "$J"
vm 0 init "$J"
mkdir -p "$J/d"
echo "in" >"$J/d/i.c"
vm 0 track "$J/d"
journal d e folder
mv "$J/.vmeta/d.vmd" "$J/.vmeta/e.vmd"
vm 0 forget "$J/d/i.c"
has_err "vmeta: QRXCLI0000154I The interrupted move of \"d\" to \"e\" was undone."
exists "$J/.vmeta/d.vmd"
absent "$J/.vmeta/e.vmd"
# A work area that cannot be written: the move is named, nothing changes, the exit status is 1.
if [ "$can_make_read_only" = 1 ]; then
  echo "j" >"$J/j.c"
  vm 0 track "$J/j.c"
  journal j.c k.c file
  mv "$J/.vmeta/j.c.vmi" "$J/.vmeta/k.c.vmi"
  read_only "$J/.vmeta"
  vm 1 show "$J"
  has_err "vmeta: QRXCLI0000155E The move of \"j.c\" to \"k.c\" was interrupted"
  vm 1 mv "$J/j.c" "$J/l.c"
  has_err "vmeta: QRXCLI0000155E"
  writable "$J/.vmeta"
  exists "$J/.vmeta/move-journal"
  exists "$J/.vmeta/k.c.vmi"
  vm 0 show "$J/j.c"
  has_err "was undone"
fi

# ---------------------------------------------------------------------------------------------
# forget takes every path status prints, of entries that are gone too
# ---------------------------------------------------------------------------------------------
F=$T/forget
for spelling in d d/ ./d "$F/d"; do
  rm -rf "$F"
  vm 0 init "$F"
  mkdir -p "$F/d/e"
  echo "x" >"$F/d/e/x.c"
  echo "y" >"$F/d/y.c"
  vm 0 track "$F"
  rm -r "$F/d"
  cd "$F" || exit 1
  vm 0 forget "$spelling"
  cd - >/dev/null || exit 1
  absent "$F/.vmeta/d.vmd"
done
echo "m" >"$F/m.c"
echo "n" >"$F/n.c"
mkdir -p "$F/sub"
vm 0 track "$F/m.c" "$F/n.c" "$F/sub"
rm "$F/m.c"
vm 0 forget "$F/m.c"
absent "$F/.vmeta/m.c.vmi"
# A file moved, then deleted at its new place, is forgotten there.
vm 0 mv "$F/n.c" "$F/sub/n.c"
rm "$F/sub/n.c"
vm 0 forget "$F/sub/n.c"
absent "$F/sub/.vmeta/n.c.vmi"
# What has no record stays an error, with its code.
while read -r code path; do
  vm 1 forget "$F/$path"
  has_err "vmeta: $code"
done <<'EOT'
QRXMDT6900096E never.c
QRXCLI0000104E never/
QRXMDT6900096E sub/n.c
EOT

# ---------------------------------------------------------------------------------------------
# track never skips in silence: what it cannot list, enter or record is named, with its code,
# the rest is tracked, and the exit status is 1 (as a user without root's powers, on a tree
# that user owns)
# ---------------------------------------------------------------------------------------------
P=$T/perm
vm 0 init "$P"
mkdir -p "$P/noenter" "$P/noread" "$P/ok"
echo "x" >"$P/noenter/x.c"
echo "y" >"$P/noread/y.c"
echo "ok" >"$P/ok/ok.c"
long=$(printf 'n%.0s' $(seq 252))
echo "long" >"$P/ok/$long"
# A folder below a path longer than a path may be.
deep="$P/deep"
mkdir -p "$deep"
(
  cd "$deep" || exit 1
  for _ in $(seq 20); do
    name=$(printf 'd%.0s' $(seq 220))
    mkdir "$name" && cd "$name" || exit 1
  done
  echo "far" >far.c
)
chmod 444 "$P/noenter"
chmod 000 "$P/noread"
if [ "$can_be_nobody" = 1 ]; then
  [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$P"
  as_nobody 1 track "$P"
  has_err "vmeta: QRXCLI0000112E Cannot enter the folder \"$P/noenter\": Permission denied."
  has_err "vmeta: QRXCLI0000112E Cannot read the folder \"$P/noread\": Permission denied."
  has_err "vmeta: QRXCLI0000158E \"$P/ok/$long\" is not tracked"
  has_err "File name too long"
  exists "$P/ok/.vmeta/ok.c.vmi"
  absent "$P/ok/.vmeta/$long.vmi"
  # Named alone, a file whose record file's name would be too long is refused.
  as_nobody 1 track "$P/ok/$long"
  has_err "vmeta: QRXCLI0000158E"
else
  echo "SKIP: track of folders it cannot enter (no setpriv)"
fi
chmod 755 "$P/noenter" "$P/noread"

echo "$checks checks, $failures failed"
[ "$failures" = 0 ]
