#!/usr/bin/env bash
# A throwaway PostgreSQL server for the record-store tests, in a folder of its own:
#   pg_test_server.sh start DIR DB...   initdb in DIR, start it on a Unix socket only, make DBs
#   pg_test_server.sh stop DIR          stop it (fast) and remove DIR
#   pg_test_server.sh crash DIR         stop it at once (immediate), keeping its data
#   pg_test_server.sh restart DIR       start it again after a crash
# It only ever acts on the server in DIR. Without server binaries or libpq, start writes the
# reason to DIR/skip and succeeds, so that the tests on the server skip and say why.
set -euo pipefail

action=${1:?action}
dir=${2:?folder}
shift 2

# The newest server's binaries: Debian's versioned folders, else whatever is on PATH.
find_bin() {
  local candidate
  for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r) \
                   "$(dirname "$(command -v initdb 2>/dev/null || echo /nonexistent/x)")"; do
    if [[ -x $candidate/initdb && -x $candidate/pg_ctl && -x $candidate/postgres ]]; then
      echo "$candidate"
      return
    fi
  done
}

# The server refuses to run as root: then it runs as nobody, in folders nobody owns.
as_server() {
  if [[ $(id -u) == 0 ]]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
  else
    "$@"
  fi
}

setting() { sed -n "s/^$1=//p" "$dir/ready"; }

case $action in
  start)
    if [[ -f $dir/data/postmaster.pid ]]; then
      # A server of an earlier run in this same folder, never another.
      as_server "$(setting bin)/pg_ctl" -D "$dir/data" stop -m immediate -w >/dev/null 2>&1 || true
    fi
    if [[ -f $dir/ready ]]; then rm -rf "$(setting socket)"; fi
    rm -rf "$dir"
    mkdir -p "$dir"
    bin=$(find_bin)
    if [[ -z $bin ]]; then
      echo "no PostgreSQL server binaries (initdb, pg_ctl, postgres) are installed" >"$dir/skip"
      cat "$dir/skip"
      exit 0
    fi
    if ! ldconfig -p 2>/dev/null | grep -q 'libpq\.so\.5 '; then
      echo "the PostgreSQL client library libpq.so.5 is not installed" >"$dir/skip"
      cat "$dir/skip"
      exit 0
    fi
    # A socket's path has a small limit: a deep build folder gets a short one of its own.
    socket=$dir/socket
    if (( ${#socket} > 90 )); then socket=$(mktemp -d "${TMPDIR:-/tmp}/vm-pg.XXXXXX"); fi
    mkdir -p "$dir/data" "$socket"
    if [[ $(id -u) == 0 ]]; then chown 65534:65534 "$dir" "$dir/data" "$socket"; fi
    chmod 700 "$dir/data"
    as_server "$bin/initdb" -D "$dir/data" -U vmtest --auth=trust -E UTF8 --no-locale \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; exit 1; }
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$socket'
unix_socket_permissions = 0770
fsync = off
max_connections = 120
CONF
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null ||
      { cat "$dir/server.log"; exit 1; }
    printf 'bin=%s\nsocket=%s\nuser=vmtest\n' "$bin" "$socket" >"$dir/ready"
    for db in "$@"; do
      "$bin/createdb" -h "$socket" -U vmtest "$db"
    done
    echo "PostgreSQL server of the tests on $socket: $*"
    ;;
  stop)
    if [[ -f $dir/ready ]]; then
      bin=$(setting bin)
      socket=$(setting socket)
      if [[ -f $dir/data/postmaster.pid ]]; then
        as_server "$bin/pg_ctl" -D "$dir/data" stop -m fast -w >/dev/null
      fi
      rm -rf "$socket"
    fi
    rm -rf "$dir"
    ;;
  crash)
    as_server "$(setting bin)/pg_ctl" -D "$dir/data" stop -m immediate -w >/dev/null
    ;;
  restart)
    as_server "$(setting bin)/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
      >/dev/null
    ;;
  *)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
