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
# can't open them). One binary a process, side by side.
if [ -n "$fb4" ]; then
  logs=$(mktemp -d)
  export TOLVANE_TEST_SERVER=$TOLVANE_TEST_FB4_SERVER TOLVANE_TEST_SERVER_PASSWORD=$TOLVANE_TEST_FB4_PASSWORD
  started=$(date +%s)
  failed=()
  pids=()
  names=()
  for binary in "$build"/tests/test_data "$build"/tests/test_data_* "$build"/tests/test_tools; do
    [ -x "$binary" ] && [ -f "$binary" ] || continue
    name=$(basename "$binary")
    scripts/fb4chroot.sh run "$(cd "$(dirname "$binary")" && pwd -P)/$name" --gtest_brief=1 >"$logs/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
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
