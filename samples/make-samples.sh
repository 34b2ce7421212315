#!/usr/bin/env bash
# Makes the two sample databases, OUTDIR/origen.fdb and OUTDIR/destino.fdb,
# as local files with the embedded engine (no server needed), dialect 3:
# the origin in character set WIN1252, the destination in UTF8. The .sql
# files are UTF-8. Older copies are replaced. What they hold is described
# in the .sql files beside this script.
#
# Usage: make-samples.sh OUTDIR
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi

isql=isql-fb
if ! command -v "$isql" >/dev/null 2>&1; then
  echo "$0: $isql not found; it comes with the Debian package firebird3.0-utils" \
       "(bash scripts/install-deps.sh installs it)" >&2
  exit 1
fi

here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
outdir=$(cd "$1" && pwd)

# make_database NAME CHARSET SQLFILE... : creates OUTDIR/NAME.fdb with that
# default character set and runs the files in it, in order. A failed run
# leaves no half-made database behind.
make_database() {
  local db="$outdir/$1.fdb"
  local charset=$2
  shift 2
  rm -f "$db"
  # Quotes in the path are doubled for the SQL string literal.
  local quoted=${db//\'/\'\'}
  local log
  if ! log=$(
      {
        printf 'set sql dialect 3;\n'
        printf "create database '%s' default character set %s;\n" "$quoted" "$charset"
        cat "$@"
      } | "$isql" -quiet -bail -user SYSDBA -ch UTF8 2>&1
    ) || [ -n "$log" ]; then
    rm -f "$db"
    echo "$0: could not make $db:" >&2
    echo "$log" >&2
    exit 1
  fi
}

make_database origen WIN1252 "$here/tipos.sql" "$here/origen.sql" "$here/grants.sql"
make_database destino UTF8 "$here/tipos.sql" "$here/destino.sql" "$here/grants.sql"

echo "$outdir/origen.fdb"
echo "$outdir/destino.fdb"
