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

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The batch interface's tests, inside the chroot: Firebird 4's client against
# its server (the example database's script handed over through /tmp).
if [ -n "$fb4" ]; then
  example=$(mktemp -d)
  cp /usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz "$example/"
  export TOLVANE_TEST_EXAMPLE_SCRIPT=$example/employee.sql.gz
  for t in test_data_client:'MessageBatch*' test_data_copy:'MessageBatchRoute*' test_data_database:'*BatchInterface*' \
    test_tools:'BatchInterface*'; do
    TOLVANE_TEST_REQUIRE_BATCH_ROUTE=1 scripts/fb4chroot.sh run env -u TOLVANE_FBCLIENT "$build/tests/${t%%:*}" --gtest_filter="${t#*:}"
  done
  rm -r "$example"
fi
