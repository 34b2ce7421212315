#!/usr/bin/env bash
# A Firebird 4.0 server (and client) for the tests, from Debian 13 in a chroot.
#
#   scripts/fb4chroot.sh start          prints the variables the tests read, for eval
#   scripts/fb4chroot.sh stop
#   scripts/fb4chroot.sh run CMD ARGS   runs CMD inside the chroot, as root
#
# start and run mount what the chroot needs (once); stop stops the server and
# unmounts all of it, and leaves the chroot on disk for the next start.
#
# Settings (environment):
#   TOLVANE_TEST_FB4_PORT      port to listen on, on 127.0.0.1 (default: two above
#                              TOLVANE_TEST_SERVER_PORT's, 30505; the one above is
#                              the server-loss test's private server)
#   TOLVANE_TEST_FB4_PASSWORD  SYSDBA's password; a random one when unset
#   TOLVANE_FB4_CHROOT         where the chroot is kept (default /var/cache/tolvane/fb4-chroot)
#   TOLVANE_FB4_MIRROR         the Debian mirror to make it from (default: the one apt uses here)
#   TOLVANE_BUILD_DIR          the build folder, made visible inside (default build)
#   CI                         when "true", a chroot that can't be made is an error
#
# The chroot is kept outside the clone so that later runs on the same machine
# start in under a second; it is made once, from the mirror this machine's apt
# uses, in a folder beside it that is renamed only when complete. Where it
# can't be made, start says why on stderr and prints nothing, so that the
# tests that need it skip.
#
# Inside the chroot, the host's /tmp and the project's folder (and the build
# folder, when it lies elsewhere) are bind-mounted at the same paths, so a
# binary of the build runs inside with `run` and a database made in a temp
# folder has the same path for the server as for the test. /dev and
# /dev/pts are the host's, /dev/shm a tmpfs of its own. Firebird 4's lock
# files go to the chroot's own /run/firebird4.0: with /tmp shared, its
# default /tmp/firebird would mix them with the host's Firebird 3.
#
# While it runs, the host's /tmp and the project are mounted inside: never
# remove the chroot's folder by hand before `stop`.
set -euo pipefail

fb3port=${TOLVANE_TEST_SERVER_PORT:-30503}
[[ $fb3port =~ ^[0-9]{1,5}$ ]] || { echo "TOLVANE_TEST_SERVER_PORT must be a port number ($fb3port)" >&2; exit 2; }
port=${TOLVANE_TEST_FB4_PORT:-$((10#$fb3port + 2))}
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$((10#$port))" -lt 1 ] || [ "$((10#$port))" -gt 65535 ]; then
  echo "TOLVANE_TEST_FB4_PORT must be a port number, 1 to 65535 ($port)" >&2
  exit 2
fi
port=$((10#$port))
root=${TOLVANE_FB4_CHROOT:-/var/cache/tolvane/fb4-chroot}
project=$(cd "$(dirname "$0")/.." && pwd -P)
build=${TOLVANE_BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$project/$build ;; esac
suite=trixie
marker=$root/etc/tolvane-fb4-chroot
pidfile=$root/run/tolvane-fb4.pid
log=$root/var/log/tolvane-fb4.log
lockdir=/run/firebird4.0
security=/var/lib/firebird/4.0/system/security4.fdb
# What the server needs, and what the project's non-Qt binaries load
# (libfbclient2 brings the embedded engine with firebird4.0-server-core).
packages=(firebird4.0-server firebird4.0-server-core firebird4.0-utils firebird4.0-examples libfbclient2
  libsodium23 libsecret-1-0 libstdc++6 libgcc-s1)
# A clean environment for what runs inside; FIREBIRD must not point at the
# host's. The packages' own scripts choose their lock folder themselves.
clean_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)
chroot_env=("${clean_env[@]}" "FIREBIRD_LOCK=$lockdir")

case "$root" in
  /*[[:space:]]*|/) echo "TOLVANE_FB4_CHROOT must be an absolute path without spaces, not / ($root)" >&2; exit 2 ;;
  /*) ;;
  *) echo "TOLVANE_FB4_CHROOT must be an absolute path ($root)" >&2; exit 2 ;;
esac

# No FB4 server: nothing to eval, the reason on stderr. CI always has one.
unavailable() {
  echo "fb4chroot: no Firebird 4 server: $*" >&2
  if [ "${CI:-}" = true ]; then exit 1; fi
  exit 0
}

# The mount points at or under $1, deepest first.
mounts_under() {
  awk -v d="$1" '$2 == d || index($2, d "/") == 1 { print $2 }' /proc/self/mounts | sort -r
}

unmount_all() {
  local m
  for m in $(mounts_under "$1"); do
    # A process still inside keeps it busy; detach it then.
    umount "$m" 2>/dev/null || umount -l "$m"
  done
}

# Removes a chroot folder, never what is mounted in it.
remove_tree() {
  unmount_all "$1"
  if [ -n "$(mounts_under "$1")" ]; then
    echo "fb4chroot: $1 still has mounts; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}

# Makes the host's folder $1 visible at the same path inside, once.
bind_same_path() {
  [ -d "$1" ] || return 0
  [ "$root$1" -ef "$1" ] && return 0
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  # Private, so that nothing mounted under it reaches the host's folder.
  mount --make-private "$root$1"
}

mount_all() {
  mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
  if ! [ "$root/dev" -ef /dev ]; then
    mount --bind /dev "$root/dev"
    mount --make-private "$root/dev"
  fi
  mountpoint -q "$root/dev/shm" || mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  # Terminals, for the tests that answer a prompt through one.
  if ! [ "$root/dev/pts" -ef /dev/pts ]; then
    mount --bind /dev/pts "$root/dev/pts"
    mount --make-private "$root/dev/pts"
  fi
  bind_same_path /tmp
  bind_same_path "$project"
  bind_same_path "$build"
}

# The server's pid, when the pid file names a live process inside this chroot.
server_pid() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid=$(cat "$pidfile")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$(readlink -f "$root")" ] || return 1
  echo "$pid"
}

stop_server() {
  local pid
  if pid=$(server_pid); then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -f "$pidfile"
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

# The mirror this machine's apt uses for Debian itself (not -security).
host_mirror() {
  {
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }'
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | sed -E -n 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\2/p'
  } | grep -E '^https?://' | grep -v -- '-security' | head -1
}

need_debootstrap() {
  command -v debootstrap >/dev/null && return 0
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends debootstrap >/dev/null 2>&1 \
    || { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq --no-install-recommends debootstrap >/dev/null 2>&1; } \
    || return 1
}

# Makes the chroot in $root.part; ensure_chroot puts it in place when complete.
make_chroot() {
  local part=$root.part mirror makelog=$root.make.log
  mirror=${TOLVANE_FB4_MIRROR:-$(host_mirror || true)}
  [ -n "$mirror" ] || unavailable "no Debian mirror in /etc/apt's sources"
  need_debootstrap || unavailable "debootstrap is not installed and apt-get could not install it"
  if [ -e "$part" ]; then remove_tree "$part" || unavailable "a half-made $part is in the way"; fi
  echo "fb4chroot: making the Debian 13 chroot in $root (once; see $makelog)" >&2
  if ! debootstrap --variant=minbase "$suite" "$part" "$mirror" >"$makelog" 2>&1; then
    remove_tree "$part" || true
    unavailable "debootstrap of $suite from $mirror failed; see $makelog"
  fi
  # The packages must not start the service when they install.
  printf '#!/bin/sh\nexit 101\n' >"$part/usr/sbin/policy-rc.d"
  chmod 755 "$part/usr/sbin/policy-rc.d"
  # A throw-away answer: start sets SYSDBA's own password each time.
  echo "firebird4.0-server shared/firebird/sysdba_password/first_install password $(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')" \
    | chroot "$part" "${clean_env[@]}" debconf-set-selections
  mount -t proc proc "$part/proc"
  if ! chroot "$part" "${clean_env[@]}" DEBIAN_FRONTEND=noninteractive \
      sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" && apt-get clean' sh "${packages[@]}" \
      >>"$makelog" 2>&1; then
    remove_tree "$part" || true
    unavailable "installing ${packages[*]} in the chroot failed; see $makelog"
  fi
  umount "$part/proc"
  # Its first line tells a later run whether the chroot has what it wants.
  {
    echo "packages: ${packages[*]}"
    echo "mirror: $mirror $suite"
    echo "made: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
    chroot "$part" dpkg-query -W -f '${Package} ${Version}\n' "${packages[@]}" libc6
  } >"$part/etc/tolvane-fb4-chroot"
}

# Makes the chroot when missing, or anew when it has other packages; the old
# one stays until the new one is complete.
ensure_chroot() {
  if [ -d "$root" ] && [ "$(head -1 "$marker" 2>/dev/null)" = "packages: ${packages[*]}" ]; then
    return 0
  fi
  if [ -e "$root" ] && ! [ -f "$marker" ]; then
    unavailable "$root is there but is not a chroot made here (no $marker)"
  fi
  mkdir -p "$(dirname "$root")"
  make_chroot
  if [ -e "$root" ]; then
    stop_server
    unmount_all "$root"
    [ -e "$root.old" ] && { remove_tree "$root.old" || unavailable "can't remove $root.old"; }
    mv -T "$root" "$root.old"
  fi
  mv -T "$root.part" "$root"
  [ -e "$root.old" ] && { remove_tree "$root.old" || true; }
  return 0
}

take_lock() {
  mkdir -p "$(dirname "$root")"
  exec 9>"$root.lock"
  flock 9
}

case "${1:-}" in
  start)
    [ "$(id -u)" -eq 0 ] || unavailable "the chroot needs root (chroot, mounts)"
    take_lock
    ensure_chroot
    stop_server
    if listening; then
      echo "fb4chroot: port $port on 127.0.0.1 is taken; choose another with TOLVANE_TEST_FB4_PORT" >&2
      exit 1
    fi
    mount_all
    password=${TOLVANE_TEST_FB4_PASSWORD:-$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)}
    # firebird.conf includes service-port.conf before anything after it, so
    # the port goes there.
    echo "RemoteServicePort = $port" >"$root/etc/firebird/4.0/service-port.conf"
    sed -i -E 's/^\s*RemoteBindAddress\s*=.*/RemoteBindAddress = 127.0.0.1/' "$root/etc/firebird/4.0/firebird.conf"
    grep -q '^RemoteBindAddress = 127.0.0.1$' "$root/etc/firebird/4.0/firebird.conf" \
      || echo "RemoteBindAddress = 127.0.0.1" >>"$root/etc/firebird/4.0/firebird.conf"
    mkdir -p "$root$lockdir" "$(dirname "$log")"
    # Embedded, while no server runs; the password goes through standard
    # input, never a command line.
    printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "${password//\'/\'\'}" \
      | chroot "$root" "${chroot_env[@]}" isql-fb -q -user SYSDBA "$security" >/dev/null
    # The package keeps the install's password in the clear here; nothing
    # reads it, and the tests take theirs from the environment.
    rm -f "$root/etc/firebird/4.0/SYSDBA.password"
    # As root, so that the tests' databases (root's, mode 0660) open. The
    # wrappers exec, so the pid is the server's own.
    setsid chroot "$root" "${chroot_env[@]}" /usr/sbin/firebird >"$log" 2>&1 </dev/null 9>&- &
    echo $! >"$pidfile"
    for _ in $(seq 100); do listening && break; sleep 0.1; done
    if ! listening; then
      echo "fb4chroot: the Firebird 4 server did not start; see $log" >&2
      stop_server
      exit 1
    fi
    # Loopback only, nothing else.
    if command -v ss >/dev/null; then
      others=$(ss -Hltn "( sport = :$port )" | awk '{ print $4 }' | grep -v -x "127.0.0.1:$port" || true)
      if [ -n "$others" ]; then
        echo "fb4chroot: the server listens on $others too, not only 127.0.0.1; stopped it" >&2
        stop_server
        exit 1
      fi
    fi
    printf 'export %s=%q\n' \
      TOLVANE_TEST_FB4_SERVER "127.0.0.1/$port" \
      TOLVANE_TEST_FB4_PORT "$port" \
      TOLVANE_TEST_FB4_PASSWORD "$password" \
      TOLVANE_TEST_FB4_ROOT "$root" \
      TOLVANE_TEST_FB4_SHARED /tmp \
      TOLVANE_TEST_FB4_RUN "$project/scripts/fb4chroot.sh"
    ;;
  stop)
    [ "$(id -u)" -eq 0 ] || exit 0
    [ -d "$root" ] || exit 0
    take_lock
    stop_server
    unmount_all "$root"
    ;;
  run)
    shift
    [ $# -gt 0 ] || { echo "usage: $0 run CMD [ARGS...]" >&2; exit 2; }
    [ "$(id -u)" -eq 0 ] || { echo "fb4chroot: run needs root (chroot, mounts)" >&2; exit 1; }
    [ -f "$marker" ] || { echo "fb4chroot: no chroot in $root yet; make it with $0 start" >&2; exit 1; }
    take_lock
    mount_all
    exec 9>&-
    # Same folder as here when it is visible inside, else /.
    cwd=/
    [ "$root$PWD" -ef "$PWD" ] && cwd=$PWD
    # The caller's environment, less what would point the client at the host's.
    exec chroot "$root" env -u FIREBIRD -u LD_LIBRARY_PATH -C "$cwd" "FIREBIRD_LOCK=$lockdir" "$@"
    ;;
  *)
    echo "usage: $0 start|stop|run CMD [ARGS...]" >&2
    exit 2
    ;;
esac
