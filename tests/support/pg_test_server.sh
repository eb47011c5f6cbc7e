#!/usr/bin/env bash
# A throwaway PostgreSQL server for the record-store tests, in a folder of its own:
#   pg_test_server.sh start DIR DB...   initdb in DIR, start it on a Unix socket only, make DBs
#   pg_test_server.sh stop DIR          stop it (fast) and remove DIR
#   pg_test_server.sh crash DIR         stop it at once (immediate), keeping its data
#   pg_test_server.sh restart DIR       start it again after a crash
# It only ever acts on the server it started from DIR. Without server binaries or libpq, start
# writes the reason to DIR/skip and succeeds, so that the tests on the server skip and say why;
# with VM_REQUIRE_PG=1 (CI) it fails instead.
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

has_libpq() {
  local ldconfig
  for ldconfig in ldconfig /sbin/ldconfig /usr/sbin/ldconfig; do
    if "$ldconfig" -p 2>/dev/null | grep -q 'libpq\.so\.5 '; then return 0; fi
  done
  compgen -G '/usr/lib*/libpq.so.5' >/dev/null || compgen -G '/usr/lib/*/libpq.so.5' >/dev/null
}

case $action in
  start)
    if [[ -f $dir/ready ]]; then
      # A server of an earlier run in this same folder, never another.
      if [[ -f $(setting data)/postmaster.pid ]]; then
        as_server "$(setting bin)/pg_ctl" -D "$(setting data)" stop -m immediate -w \
          >/dev/null 2>&1 || true
      fi
      rm -rf "$(setting home)"
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    bin=$(find_bin)
    reason=
    if [[ -z $bin ]]; then
      reason="no PostgreSQL server binaries (initdb, pg_ctl, postgres) are installed"
    elif ! has_libpq; then
      reason="the PostgreSQL client library libpq.so.5 is not installed"
    fi
    if [[ -n $reason ]]; then
      # Where the server's tests must run (CI), its absence is a failure, not a skip.
      if [[ ${VM_REQUIRE_PG:-0} == 1 ]]; then echo "$reason" >&2; exit 1; fi
      echo "$reason" >"$dir/skip"
      cat "$dir/skip"
      exit 0
    fi
    # The server's own folder: in DIR, unless its user cannot get there or the socket's path
    # would be too long; then a fresh one in the temporary folder.
    home=$dir/server
    mkdir -p "$home"
    if [[ $(id -u) == 0 ]]; then chown 65534:65534 "$home"; fi
    if (( ${#home} > 80 )) || ! as_server test -w "$home"; then
      home=$(mktemp -d "${TMPDIR:-/tmp}/vm-pg.XXXXXX")
      chmod 711 "$home"
      if [[ $(id -u) == 0 ]]; then chown 65534:65534 "$home"; fi
    fi
    printf 'bin=%s\nhome=%s\ndata=%s\nsocket=%s\nuser=vmtest\n' "$bin" "$home" "$home/data" \
      "$home" >"$dir/ready"
    as_server mkdir -m 700 "$home/data"
    as_server "$bin/initdb" -D "$home/data" -U vmtest --auth=trust -E UTF8 --no-locale \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; exit 1; }
    cat >>"$home/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$home'
unix_socket_permissions = 0770
fsync = off
max_connections = 120
CONF
    as_server "$bin/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 60 start >/dev/null ||
      { cat "$home/server.log"; exit 1; }
    for db in "$@"; do
      "$bin/createdb" -h "$home" -U vmtest "$db"
    done
    echo "PostgreSQL server of the tests on $home: $*"
    ;;
  stop)
    if [[ -f $dir/ready ]]; then
      if [[ -f $(setting data)/postmaster.pid ]]; then
        as_server "$(setting bin)/pg_ctl" -D "$(setting data)" stop -m fast -w >/dev/null
      fi
      rm -rf "$(setting home)"
    fi
    rm -rf "$dir"
    ;;
  crash)
    as_server "$(setting bin)/pg_ctl" -D "$(setting data)" stop -m immediate -w >/dev/null
    ;;
  restart)
    as_server "$(setting bin)/pg_ctl" -D "$(setting data)" -l "$(setting home)/server.log" -w \
      -t 60 start >/dev/null
    ;;
  *)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
