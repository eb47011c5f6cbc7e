#!/usr/bin/env bash
# vmeta mv under kills and races, on real work areas in a temporary folder: after a SIGKILL or
# SIGINT at a random moment of a move, the next command leaves the file (or folder) and its
# record together in one place, the record's facts intact; two commands racing on one work
# area never leave a record without its file.
#
# usage: vmeta_kill_test.sh VMETA
# VMETA_KILL_ROUNDS sets the kills of each loop (default 150), VMETA_RACE_ROUNDS the races of
# each pair (default 60); the seed is printed, and VMETA_TEST_SEED replays a run.
set -u

V=$1
ROUNDS=${VMETA_KILL_ROUNDS:-150}
RACES=${VMETA_RACE_ROUNDS:-60}
SEED=${VMETA_TEST_SEED:-$$}
RANDOM=$SEED
echo "seed $SEED (VMETA_TEST_SEED=$SEED replays it)"

T=$(mktemp -d "${TMPDIR:-/tmp}/vmeta-kill.XXXXXX")
# Only this shell cleans up: a child killed before it runs vmeta must not take the folder along.
main=$BASHPID
trap '[ "$BASHPID" = "$main" ] && rm -rf "$T"' EXIT
export VM_RECORD_STORE=$T/records.db
unset VMETA_PROGRESS VM_READ_THREADS VMETA_LOCK_WAIT

failures=0
checks=0
fail() {
  failures=$((failures + 1))
  echo "FAIL [$1]: $2"
}

# A sleep without a process of its own, to the microsecond: a read that no input ends.
exec {never}<> <(:)
pause() { read -r -t "$1" -u "$never" _; }

# The facts of a record that a move must keep: every key but where it came from.
facts() { "$V" show "$1" 2>/dev/null | grep -v '^moved-from='; }

# How long one move takes here, in seconds: kills are spread over that time and a little more.
measure() {
  local start end
  start=$(date +%s%N)
  for _ in 1 2 3 4 5; do
    "$V" mv "$1" "$2" && "$V" mv "$2" "$1"
  done
  end=$(date +%s%N)
  echo $(((end - start) / 10000))  # microseconds per move
}
# A random time within 15 percent of SPAN around CENTER microseconds, in seconds.
delay() {
  local us=$(($1 - $2 * 15 / 100 + (RANDOM * 32768 + RANDOM) % ($2 * 30 / 100 + 1)))
  ((us < 0)) && us=0
  printf '%d.%06d' $((us / 1000000)) $((us % 1000000))
}

# kill_loop KIND: moves one file or folder back and forth, killing each move at a random
# moment, and checks after each that the next command ended the move one way or the other.
kill_loop() {
  local kind=$1 W=$T/kill-$1 a b here there signal pid state
  "$V" init "$W" >/dev/null
  if [ "$kind" = file ]; then
    head -c 3000 /dev/urandom >"$W/one"
    "$V" track --uid 77 --spec /p/one "$W/one" >/dev/null
  else
    mkdir -p "$W/one/in"
    echo "a" >"$W/one/a.c"
    echo "b" >"$W/one/in/b.c"
    "$V" track "$W/one" >/dev/null
  fi
  local original inner=""
  original=$(facts "$W/one")
  [ "$kind" = folder ] && inner=$(facts "$W/one/in/b.c")
  local span ended=0 center
  span=$(measure "$W/one" "$W/two")
  # Kills aim at the moment the move is made, found as they go.
  center=$((span * 8 / 10))
  a=one
  b=two
  for ((round = 0; round < ROUNDS; round++)); do
    signal=KILL
    ((RANDOM % 2)) && signal=INT
    # A command started in the background ignores SIGINT; vmeta gets it back, as at a terminal.
    env --default-signal=INT "$V" mv "$W/$a" "$W/$b" 2>/dev/null &
    pid=$!
    pause "$(delay "$center" "$span")"
    kill -s "$signal" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    # The next command, whatever it is, ends the move first.
    "$V" show "$W" >/dev/null 2>"$T/next.err" || fail "$kind round $round" "show failed"
    checks=$((checks + 1))
    if [ -e "$W/$a" ] && [ ! -e "$W/$b" ]; then
      here=$a
      there=$b
    elif [ -e "$W/$b" ] && [ ! -e "$W/$a" ]; then
      here=$b
      there=$a
    else
      fail "$kind round $round ($signal)" "the entry is at both places or at neither"
      break
    fi
    state=$(facts "$W/$here")
    [ "$state" = "$original" ] || fail "$kind round $round ($signal)" "record at $here: [$state]"
    if "$V" show "$W/$there" >/dev/null 2>&1; then
      fail "$kind round $round ($signal)" "a record is left at $there"
    fi
    if [ "$kind" = folder ]; then
      [ "$(facts "$W/$here/in/b.c")" = "$inner" ] || fail "$kind round $round" "inner record"
    fi
    [ -e "$W/.vmeta/move-journal" ] && fail "$kind round $round" "the journal is left"
    # The kills aim at the moment of the move: sooner after one that was made, later after one
    # that had not begun.
    if grep -q "QRXCLI0000154I" "$T/next.err"; then
      ended=$((ended + 1))
    elif [ "$here" = "$b" ]; then
      center=$((center - span / 40))
    else
      center=$((center + span / 40))
    fi
    # The next move starts from wherever this one ended.
    a=$here
    b=$there
  done
  echo "$kind: $ROUNDS kills, $ended moves ended by the next command"
  landed=$((landed + ended))
}

# orphans W: every record file of the work area whose file or folder is gone.
orphans() {
  find "$1" -path '*/.vmeta/*.vm[id]' | while read -r record; do
    local folder name
    folder=$(dirname "$(dirname "$record")")
    name=$(basename "$record")
    [ -e "$folder/${name%.vm?}" ] || echo "$record"
  done
}

# race NAME COMMAND1 -- COMMAND2: runs both at once on a fresh work area, many times.
race_loop() {
  local name=$1 W=$T/race-$1 round left
  for ((round = 0; round < RACES; round++)); do
    rm -rf "$W"
    "$V" init "$W" >/dev/null
    mkdir -p "$W/d"
    for f in x y z; do echo "$f" >"$W/d/$f.c"; done
    "$V" track "$W" >/dev/null
    case $name in
      mv-mv)
        "$V" mv "$W/d/x.c" "$W/b.c" 2>/dev/null &
        "$V" mv "$W/d/x.c" "$W/c.c" 2>/dev/null &
        ;;
      mv-track)
        "$V" mv "$W/d/x.c" "$W/b.c" 2>/dev/null &
        "$V" track "$W" >/dev/null 2>&1 &
        ;;
      mv-folder-track)
        "$V" mv "$W/d" "$W/e" 2>/dev/null &
        "$V" track "$W/d" >/dev/null 2>&1 &
        ;;
    esac
    wait
    checks=$((checks + 1))
    left=$(orphans "$W")
    [ -z "$left" ] || fail "$name round $round" "records without their files: $left"
    local count=0
    for place in d/x.c b.c c.c e/x.c; do
      [ -e "$W/$place" ] && count=$((count + 1)) && {
        "$V" show "$W/$place" >/dev/null 2>&1 || fail "$name round $round" "$place untracked"
      }
    done
    [ "$count" = 1 ] || fail "$name round $round" "x.c is at $count places"
  done
  echo "$name: $RACES races"
}

landed=0
kill_loop file
kill_loop folder
# Kills that never land inside a move would prove nothing.
[ "$landed" -gt 0 ] || fail "kills" "no kill landed inside a move"
race_loop mv-mv
race_loop mv-track
race_loop mv-folder-track

echo "$checks checks, $failures failed"
[ "$failures" = 0 ]
