#!/usr/bin/env bash
# Makes the committed archive in examples/archive: the program's own output
# for "tarvenlok --archive examples/archive" run from the repository root
# (titles "examples/archive/..."), with examples/tarvenlok.dat. With
# --check it compares a fresh run with what is committed instead, byte for
# byte, and lists what differs.
#   scripts/make-example-archive.sh [--check] [PROGRAM]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
program=${1:-$root/build/dev/tarvenlok}
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cp "$program" "$run/tarvenlok"
cp "$root/examples/tarvenlok.dat" "$run/"
mkdir -p "$run/examples"
cp -r "$root/examples/archive" "$run/examples/"
find "$run/examples/archive" -type f ! -name '*.txt' -delete
# Fixed times, so that the search data (which records them) is the same on
# every machine.
find "$run/examples/archive" -name '*.txt' -exec touch -d '2026-12-21 12:00:00 UTC' {} +
(cd "$run" && ./tarvenlok --archive examples/archive)
if [ $check = 1 ]; then
  diff -r "$root/examples/archive" "$run/examples/archive"
  echo "examples/archive: the same as a fresh run"
else
  cp -r "$run/examples/archive/." "$root/examples/archive/"
  echo "examples/archive: made"
fi
