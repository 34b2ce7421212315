#!/usr/bin/env bash
# Starts or stops a Firebird server on 127.0.0.1 for the tests that need one.
#
#   scripts/fbserver.sh start   prints the variables the tests read, for eval
#   scripts/fbserver.sh stop
#
# Settings (environment):
#   TOLVANE_TEST_SERVER_PORT      port to listen on (default 30503)
#   TOLVANE_TEST_SERVER_PASSWORD  SYSDBA's password; a random one when unset
#   TOLVANE_TEST_SERVER_DIR       the server's own folder (default /tmp/tolvane-fbserver-PORT)
#   TOLVANE_TEST_SERVER_ALIASES   lines "alias = /path/db.fdb" added to the server's own databases.conf
#
# The server runs from a folder of its own: links to the installed files, its
# own firebird.conf bound to loopback, and its own copy of the security
# database, so the machine's Firebird set-up is never changed.
set -euo pipefail

port=${TOLVANE_TEST_SERVER_PORT:-30503}
dir=${TOLVANE_TEST_SERVER_DIR:-/tmp/tolvane-fbserver-$port}
fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
pidfile=$dir/server.pid

stop_server() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    # The server does not always obey TERM at once.
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

case "${1:-}" in
  start)
    stop_server
    password=${TOLVANE_TEST_SERVER_PASSWORD:-$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)}
    rm -rf "$dir"
    mkdir -p "$dir/intl"
    chmod 700 "$dir"
    for entry in "$fbroot"/*; do
      name=$(basename "$entry")
      case "$name" in firebird.conf|databases.conf|intl) ;; *) ln -s "$entry" "$dir/$name" ;; esac
    done
    {
      cat "$(readlink -f "$fbroot/databases.conf")"
      printf '%s\n' "${TOLVANE_TEST_SERVER_ALIASES:-}"
    } > "$dir/databases.conf"
    # The character sets must be real files in the server's folder.
    cp "$fbroot/intl/libfbintl.so" "$(readlink -f "$fbroot/intl/fbintl.conf")" "$dir/intl/"
    cp /var/lib/firebird/3.0/system/security3.fdb "$dir/security3.fdb"
    {
      grep -v -E '^\s*(RemoteBindAddress|RemoteServicePort|SecurityDatabase)\b' "$(readlink -f "$fbroot/firebird.conf")"
      echo "RemoteBindAddress = 127.0.0.1"
      echo "RemoteServicePort = $port"
      echo "SecurityDatabase = $dir/security3.fdb"
    } > "$dir/firebird.conf"
    # The password goes through standard input, never the command line.
    printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" \
      | FIREBIRD=$dir isql-fb -q -user SYSDBA "$dir/security3.fdb" >/dev/null
    FIREBIRD=$dir setsid /usr/sbin/firebird >"$dir/server.log" 2>&1 < /dev/null &
    echo $! > "$pidfile"
    for _ in $(seq 100); do listening && break; sleep 0.05; done
    if ! listening; then
      echo "the Firebird server did not start; see $dir/server.log" >&2
      stop_server
      exit 1
    fi
    echo "export TOLVANE_TEST_SERVER=127.0.0.1/$port"
    echo "export TOLVANE_TEST_SERVER_PASSWORD=$password"
    ;;
  stop)
    stop_server
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
