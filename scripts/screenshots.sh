#!/usr/bin/env bash
# Makes docs/chat.png and docs/mail.png from the real example pages, and
# docs/archive-index.png and docs/archive-search.png from the example
# archive, with headless Chromium.
#
# Needs Debian's chromium and a Japanese font; as root it installs them:
#   apt-get install chromium fonts-ipafont-gothic
# The pages come from scripts/run-examples.sh, which this runs first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

missing=()
command -v chromium >/dev/null || missing+=(chromium)
fc-list :lang=ja 2>/dev/null | grep -q . || missing+=(fonts-ipafont-gothic)
if ((${#missing[@]})); then
  if [ "$(id -u)" != 0 ]; then
    echo "Please run as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

scripts/run-examples.sh "${1:-release}"

pages=$root/build/examples-run/examples
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

flags=(--headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars
  --user-data-dir="$profile")
# Chromium's sandbox refuses to run as root; elsewhere keep it.
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)

mkdir -p docs
shoot() {  # page, width, height
  chromium "${flags[@]}" --window-size="$2,$3" --screenshot="$root/docs/$1.png" \
    "file://$pages/$1.htm" 2>/dev/null
  echo "docs/$1.png from $pages/$1.htm"
}
# Sized to the examples' content, so that no empty page shows below it.
shoot chat 960 600
shoot mail 960 1220

# The example archive (scripts/make-example-archive.sh): a month's index and
# a search, opened from disk as a reader would.
archive=$root/examples/archive
shoot_url() {  # picture, width, height, address
  chromium "${flags[@]}" --window-size="$2,$3" --virtual-time-budget=3000 \
    --screenshot="$root/docs/$1.png" "$4" 2>/dev/null
  echo "docs/$1.png from $4"
}
shoot_url archive-index 1100 280 "file://$archive/2026/12/index.htm"
shoot_url archive-search 960 330 "file://$archive/search.htm?q=%E8%A1%A8"
