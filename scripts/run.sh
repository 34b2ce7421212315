#!/usr/bin/env bash
# Installs what is missing, builds Tolvane, makes the sample databases and
# starts the program on them.
#
# The program runs with a demo profile of its own (XDG_CONFIG_HOME inside the
# build folder), so the user's own remembered settings are left alone. On the
# first start that profile is seeded with the two sample paths, dialect 3 and
# SYSDBA as the user name on both sides (scripts/seed-demo-profile.sh); after
# that it keeps whatever the program remembers.
#
# Settings (environment): TOLVANE_BUILD_DIR (default build). Arguments are
# passed on to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program opens local files with the embedded engine: no server needed.
TOLVANE_WITH_SERVER=${TOLVANE_WITH_SERVER:-0} bash scripts/install-deps.sh

build=${TOLVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build"

bash samples/make-samples.sh "$build/samples" >/dev/null
build=$(cd "$build" && pwd)
origen=$build/samples/origen.fdb
destino=$build/samples/destino.fdb

program=$build/bin/tolvane
if [ ! -x "$program" ]; then
  echo "Sample databases:"
  echo "  $origen"
  echo "  $destino"
  echo "The program is not built yet ($program is missing)."
  exit 0
fi

export XDG_CONFIG_HOME=$build/demo-config
hive=$XDG_CONFIG_HOME/tolvane/HKEY_CURRENT_USER.reg
[ -e "$hive" ] || bash scripts/seed-demo-profile.sh "$hive" "$origen" "$destino"

exec "$program" "$@"
