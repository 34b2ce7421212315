#!/usr/bin/env bash
# Installs what is missing, builds Tolvane and runs every test.
# Its exit code is the tests' result.
#
# Settings (environment): TOLVANE_BUILD_DIR (default build), and those of
# scripts/fbserver.sh for the loopback server and of scripts/fb4chroot.sh for
# the Firebird 4 one.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${TOLVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

# A private runtime folder keeps Qt quiet; Xvfb serves the tests that need a
# real display (drag and drop, screenshots).
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

cleanup() {
  scripts/fbserver.sh stop || true
  scripts/fb4chroot.sh stop || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

eval "$(scripts/fbserver.sh start)"
export TOLVANE_TEST_REQUIRE_SERVER=1

# Firebird 4 from a Debian 13 chroot: where it can't be made, it prints
# nothing and its tests skip (except on CI, where this fails).
fb4=$(scripts/fb4chroot.sh start)
if [ -n "$fb4" ]; then
  eval "$fb4"
  export TOLVANE_TEST_REQUIRE_FB4=1
fi

display=:${TOLVANE_TEST_DISPLAY_NUMBER:-97}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export TOLVANE_TEST_XDISPLAY=$display

status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?

# The data layer's and tolvane-import's tests again inside the chroot, with
# Firebird 4's client library and embedded engine, against its Firebird 4
# server (whose files the embedded engine there makes: Firebird 3's server
# can't open them). Side by side: a process a program, and tolvane-import's,
# the longest, in shards. Some stay out: those that start (and kill) a
# Firebird 3 server of the host's own, and the password lookup's, which needs
# a Secret Service (dbus, gnome-keyring) that the chroot doesn't have; none
# of them depends on the client library.
if [ -n "$fb4" ]; then
  logs=$(mktemp -d)
  outside=ImportServerLossTest.*:PasswordLookupTest.*:OneDatabaseTest.TheSameDatabaseOnAServer*:TriggerFaultTest.AServerKilled*
  export TOLVANE_TEST_SERVER=$TOLVANE_TEST_FB4_SERVER TOLVANE_TEST_SERVER_PASSWORD=$TOLVANE_TEST_FB4_PASSWORD
  # There both the client and the server have the batch interface: its tests
  # must run, not skip.
  export TOLVANE_TEST_REQUIRE_BATCH_ROUTE=1
  started=$(date +%s)
  shards=4
  failed=()
  pids=()
  names=()
  inside() {  # log name, then the command and its arguments
    local name=$1
    shift
    scripts/fb4chroot.sh run "$@" --gtest_brief=1 --gtest_filter=-$outside >"$logs/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  }
  tests=$(cd "$build/tests" && pwd -P)
  for binary in "$tests"/test_data "$tests"/test_data_*; do
    [ -x "$binary" ] && [ -f "$binary" ] && inside "$(basename "$binary")" "$binary"
  done
  for shard in $(seq 0 $((shards - 1))); do
    inside "test_tools.$shard" env GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$tests/test_tools"
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed+=("${names[$i]}")
  done
  echo "Firebird 4 client, inside the chroot: ${#names[@]} test programs in $(( $(date +%s) - started )) s"
  for name in "${failed[@]}"; do
    echo "--- $name failed inside the chroot:"
    cat "$logs/$name.log"
  done
  rm -rf "$logs"
  [ "${#failed[@]}" -eq 0 ] || status=1
fi
exit "$status"
