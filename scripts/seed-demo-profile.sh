#!/usr/bin/env bash
# Writes the demo profile's registry hive: what the main window restores at
# its first start on the sample databases. The two sample paths, dialect 3 on
# both sides (the samples' own dialect) and SYSDBA, the samples' owner, as
# both user names, so that "Abrir Bases" and a click on a table work with no
# typing. The window's size is left out: the first start picks its own.
#
# Usage: seed-demo-profile.sh HIVE ORIGIN_DB DESTINATION_DB
# HIVE is the file the program reads as HKEY_CURRENT_USER
# ($XDG_CONFIG_HOME/tolvane/HKEY_CURRENT_USER.reg); it is replaced.
set -euo pipefail

if [ $# -ne 3 ] || [ -z "$1" ]; then
  echo "usage: $0 HIVE ORIGIN_DB DESTINATION_DB" >&2
  exit 2
fi
hive=$1 origen=$2 destino=$3

# A REG_SZ value in .reg syntax: backslashes and double quotes escaped.
reg_string() {
  local v=${1//\\/\\\\}
  printf '"%s"' "${v//\"/\\\"}"
}

key='HKEY_CURRENT_USER\Software\Zelkor\Tolvane'
# Private like the folder the program makes itself: it will hold passwords.
(umask 077 && mkdir -p "$(dirname "$hive")")
{
  printf 'Windows Registry Editor Version 5.00\n'
  printf '\n[%s\\HistoryComboBoxDestino]\n"Text"=%s\n' "$key" "$(reg_string "$destino")"
  printf '\n[%s\\HistoryComboBoxOrigen]\n"Text"=%s\n' "$key" "$(reg_string "$origen")"
  for button in 1:False 3:True 4:False 6:True; do
    printf '\n[%s\\RadioButton%s]\n"Checked"="%s"\n' "$key" "${button%%:*}" "${button#*:}"
  done
  for edit in EditUsername EditUserDestino; do
    printf '\n[%s\\%s]\n"Text"="SYSDBA"\n' "$key" "$edit"
  done
  printf '\n'
} > "$hive.tmp"
chmod 600 "$hive.tmp"
mv "$hive.tmp" "$hive"
