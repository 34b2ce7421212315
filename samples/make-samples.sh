#!/usr/bin/env bash
# Makes the two sample databases, OUTDIR/origen.fdb and OUTDIR/destino.fdb,
# as local files with the embedded engine (no server needed), dialect 3,
# character set NONE. Older copies are replaced. What they hold is described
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

# make_database NAME SQLFILE... : creates OUTDIR/NAME.fdb and runs the files
# in it, in order. A failed run leaves no half-made database behind.
make_database() {
  local db="$outdir/$1.fdb"
  shift
  rm -f "$db"
  # Quotes in the path are doubled for the SQL string literal.
  local quoted=${db//\'/\'\'}
  local log
  if ! log=$(
      {
        printf 'set sql dialect 3;\n'
        printf "create database '%s' default character set NONE;\n" "$quoted"
        cat "$@"
      } | "$isql" -quiet -bail -user SYSDBA 2>&1
    ) || [ -n "$log" ]; then
    rm -f "$db"
    echo "$0: could not make $db:" >&2
    echo "$log" >&2
    exit 1
  fi
}

make_database origen "$here/tipos.sql" "$here/origen.sql"
make_database destino "$here/tipos.sql" "$here/destino.sql"

echo "$outdir/origen.fdb"
echo "$outdir/destino.fdb"
