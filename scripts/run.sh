#!/usr/bin/env bash
# Installs what is missing, builds Tolvane, makes the sample databases and
# starts the program on them.
#
# The program runs with a demo profile of its own (XDG_CONFIG_HOME inside the
# build folder), so the user's own remembered settings are left alone. On the
# first start that profile is seeded with the two sample paths and dialect 3
# on both sides; after that it keeps whatever the program remembers.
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

# A REG_SZ value in .reg syntax: backslashes and double quotes escaped.
reg_string() {
  local v=${1//\\/\\\\}
  printf '"%s"' "${v//\"/\\\"}"
}

# seed_profile HIVE: the values the main window restores at start-up.
seed_profile() {
  local key='HKEY_CURRENT_USER\Software\Zelkor\Tolvane'
  # Private like the folder the program makes itself: it will hold passwords.
  (umask 077 && mkdir -p "$(dirname "$1")")
  {
    printf 'Windows Registry Editor Version 5.00\n'
    printf '\n[%s\\HistoryComboBoxDestino]\n"Text"=%s\n' "$key" "$(reg_string "$destino")"
    printf '\n[%s\\HistoryComboBoxOrigen]\n"Text"=%s\n' "$key" "$(reg_string "$origen")"
    local button checked
    for button in 1:False 3:True 4:False 6:True; do
      checked=${button#*:}
      printf '\n[%s\\RadioButton%s]\n"Checked"="%s"\n' "$key" "${button%%:*}" "$checked"
    done
    printf '\n'
  } > "$1.tmp"
  chmod 600 "$1.tmp"
  mv "$1.tmp" "$1"
}

export XDG_CONFIG_HOME=$build/demo-config
hive=$XDG_CONFIG_HOME/tolvane/HKEY_CURRENT_USER.reg
[ -e "$hive" ] || seed_profile "$hive"

exec "$program" "$@"
