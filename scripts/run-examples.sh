#!/usr/bin/env bash
# Builds the program and converts the bundled examples.
#
#   scripts/run-examples.sh            release build (build/release)
#   scripts/run-examples.sh dev        debug build (build/dev)
#
# The program reads tarvenlok.dat from its own folder, so the built program
# is copied with examples/tarvenlok.dat into build/examples-run/, and the
# example logs with the style sheet into build/examples-run/examples/. It is
# then run there as "./tarvenlok examples", the same command line that made
# the pages committed in examples/, so the new pages must equal them.
set -euo pipefail

preset=${1:-release}
case "$preset" in
  release | dev) ;;
  *) echo "usage: $0 [release|dev]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# What the build needs on a fresh Debian machine: the presets also build the
# tests and benchmarks, whose libraries must be found when configuring.
needed=(cmake make g++ libgtest-dev libbenchmark-dev)
missing=()
if command -v dpkg-query >/dev/null; then
  for package in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
fi
if ((${#missing[@]})); then
  echo "Installing the build tools: ${missing[*]}"
  if [ "$(id -u)" = 0 ]; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  elif command -v sudo >/dev/null; then
    sudo apt-get update -q
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  else
    echo "Please run as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target tarvenlok -j "$(nproc)"

run=build/examples-run
rm -rf "$run"
mkdir -p "$run/examples"
cp "build/$preset/tarvenlok" examples/tarvenlok.dat "$run/"
cp examples/chat.txt examples/mail.txt examples/chat_utf8.txt examples/mail_saved.txt examples/tarvenlok.css \
  "$run/examples/"

status=0
(cd "$run" && ./tarvenlok examples) || status=$?

echo
if [ "$status" != 0 ]; then
  echo "tarvenlok ended with status $status" >&2
  exit "$status"
fi
for page in chat mail chat_utf8 mail_saved; do
  if cmp -s "$run/examples/$page.htm" "examples/$page.htm"; then
    same="same as the committed examples/$page.htm"
  else
    same="DIFFERS from the committed examples/$page.htm"
    status=1
  fi
  echo "  file://$root/$run/examples/$page.htm  ($same)"
done
echo
echo "The pages are in $run/examples/, with tarvenlok.css beside them."
echo "Open them in a browser; they are Shift_JIS, as the logs are."
exit "$status"
