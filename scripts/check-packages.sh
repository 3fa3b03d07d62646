#!/usr/bin/env bash
# Builds the Linux install tree and package and the Windows zip, and checks
# what is in them: the right files and nothing else, a configuration beside
# each program, and programs that convert the bundled examples into the
# committed pages when run from where they were unpacked.
#
# The Windows leg needs mingw-w64 (and wine to run the zip's program); it is
# skipped with a message when they are missing, unless CI=true.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "check-packages: FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "check-packages: ok: $*"; }
skip() {
  if [ "${CI:-}" = true ]; then
    fail "$* (required when CI=true)"
  else
    echo "check-packages: SKIPPED: $*"
  fi
}

# Compares a listing of files with the expected one, line by line.
same_files() {  # what, expected (newline-separated), actual
  if [ "$2" = "$3" ]; then
    pass "$1 holds exactly the expected files"
  else
    fail "$1 holds other files than expected:"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
  fi
}

same_bytes() {  # what, expected file, actual file
  if cmp -s "$2" "$3"; then pass "$1"; else fail "$1: $3 differs from $2"; fi
}

# Runs a program on a fresh copy of the example logs as "<program> examples"
# from the folder that holds them, and compares the pages with the committed
# ones; `title` is the path the program forms for the chat page's title.
convert_examples() {  # what, folder to run in, title separator, program...
  local what=$1 folder=$2 separator=$3
  shift 3
  local status=0
  (cd "$folder" && "$@" examples) || status=$?
  if [ "$status" != 0 ]; then
    fail "$what: the run on examples ended with status $status"
    return
  fi
  for page in chat mail; do
    local expected=$work/expected-$page.htm
    LC_ALL=C sed "s#<title>examples/$page.txt</title>#<title>examples$separator$page.txt</title>#" \
      "examples/$page.htm" >"$expected"
    same_bytes "$what: examples/$page.htm as committed" "$expected" "$folder/examples/$page.htm"
  done
}

# --- Linux: cmake --install and the tar.gz -------------------------------
linux_build=build/package-linux
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DTARVENLOK_TESTS=OFF \
  -DTARVENLOK_WERROR=ON >/dev/null
cmake --build "$linux_build" --target tarvenlok -j "$(nproc)" >/dev/null
prefix=$work/prefix
cmake --install "$linux_build" --prefix "$prefix" >/dev/null

linux_files="bin/tarvenlok
bin/tarvenlok.dat
share/doc/tarvenlok/README.md
share/tarvenlok/examples/chat.txt
share/tarvenlok/examples/mail.txt
share/tarvenlok/examples/tarvenlok.css
share/tarvenlok/examples/tarvenlok.dat
share/tarvenlok/tarvenlok.css"
same_files "the Linux install" "$linux_files" "$(cd "$prefix" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)"
[ -x "$prefix/bin/tarvenlok" ] && pass "bin/tarvenlok is executable" || fail "bin/tarvenlok is not executable"
same_bytes "bin/tarvenlok.dat is the example configuration" examples/tarvenlok.dat "$prefix/bin/tarvenlok.dat"
same_bytes "share/tarvenlok/examples/tarvenlok.dat is the example configuration" examples/tarvenlok.dat "$prefix/share/tarvenlok/examples/tarvenlok.dat"
same_bytes "share/tarvenlok/tarvenlok.css is the style sheet" examples/tarvenlok.css "$prefix/share/tarvenlok/tarvenlok.css"

# The installed program finds tarvenlok.dat beside itself, whatever the
# current folder.
mkdir -p "$work/linux-run"
cp -r "$prefix/share/tarvenlok/examples" "$work/linux-run/"
convert_examples "installed program" "$work/linux-run" / "$prefix/bin/tarvenlok"

# A reinstall keeps the user's own speakers, and so does one over a link
# to them, while everything else is installed anew.
printf 'taro \x91\xbe\x98Y 9\r\n' >"$work/edited.dat"
cp "$work/edited.dat" "$prefix/bin/tarvenlok.dat"
echo stale >"$prefix/share/tarvenlok/tarvenlok.css"
cmake --install "$linux_build" --prefix "$prefix" >/dev/null
same_bytes "a reinstall keeps an edited bin/tarvenlok.dat" "$work/edited.dat" "$prefix/bin/tarvenlok.dat"
same_bytes "a reinstall puts the style sheet down again" examples/tarvenlok.css "$prefix/share/tarvenlok/tarvenlok.css"
DESTDIR=$work/staged cmake --install "$linux_build" --prefix /opt/tarvenlok >/dev/null
same_bytes "an install into DESTDIR gets the example configuration" examples/tarvenlok.dat \
  "$work/staged/opt/tarvenlok/bin/tarvenlok.dat"
mv "$work/edited.dat" "$work/speakers.dat"
rm "$work/staged/opt/tarvenlok/bin/tarvenlok.dat"
ln -s "$work/speakers.dat" "$work/staged/opt/tarvenlok/bin/tarvenlok.dat"
DESTDIR=$work/staged cmake --install "$linux_build" --prefix /opt/tarvenlok >/dev/null
[ -L "$work/staged/opt/tarvenlok/bin/tarvenlok.dat" ] &&
  pass "a reinstall keeps a bin/tarvenlok.dat that is a link" ||
  fail "a reinstall replaced the link bin/tarvenlok.dat"

# The tar.gz holds the example configuration only among the examples:
# unpacked over an installed tree, it must not replace the user's.
(cd "$linux_build" && cpack -G TGZ >/dev/null)
tarball=$(ls "$linux_build"/tarvenlok-*-linux-*.tar.gz)
top=$(basename "$tarball" .tar.gz)
same_files "$(basename "$tarball")" "$(grep -v '^bin/tarvenlok.dat$' <<<"$linux_files")" \
  "$(tar -tzf "$tarball" | grep -v '/$' | sed "s#^$top/##" | LC_ALL=C sort)"

# --- Windows: the zip from the cross build --------------------------------
if ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
  skip "the Windows zip: i686-w64-mingw32-g++-posix is not installed (apt-get install g++-mingw-w64-i686)"
else
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$(nproc)" >/dev/null
  rm -f build/mingw/tarvenlok-*-win32.zip
  (cd build/mingw && cpack >/dev/null)
  zip=$(ls build/mingw/tarvenlok-*-win32.zip)
  top=$(basename "$zip" .zip)
  mkdir -p "$work/win"
  (cd "$work/win" && cmake -E tar xf "$root/$zip")
  unpacked=$work/win/$top
  same_files "$(basename "$zip")" "README.txt
examples/chat.txt
examples/mail.txt
examples/tarvenlok.css
examples/tarvenlok.dat
tarvenlok.css
tarvenlok.dat
tarvenlok.exe" "$(cd "$unpacked" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)"

  same_bytes "the zip's tarvenlok.dat is the example configuration" examples/tarvenlok.dat "$unpacked/tarvenlok.dat"
  same_bytes "the zip's tarvenlok.css is the style sheet" examples/tarvenlok.css "$unpacked/tarvenlok.css"
  same_bytes "the zip's README.txt is packaging/README-windows.txt" packaging/README-windows.txt "$unpacked/README.txt"
  for log in chat.txt mail.txt tarvenlok.css tarvenlok.dat; do
    same_bytes "the zip's examples/$log" "examples/$log" "$unpacked/examples/$log"
  done

  # A 32-bit (machine 0x14C) program of the windowed subsystem (2).
  exe=$unpacked/tarvenlok.exe
  pe=$(od -An -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
  signature=$(od -An -c -j "$pe" -N 4 "$exe" | tr -d ' ')
  machine=$(od -An -tx2 -j $((pe + 4)) -N 2 "$exe" | tr -d ' ')
  subsystem=$(od -An -tu2 -j $((pe + 24 + 68)) -N 2 "$exe" | tr -d ' ')
  if [ "$signature" = 'PE\0\0' ] && [ "$machine" = 014c ] && [ "$subsystem" = 2 ]; then
    pass "tarvenlok.exe is a 32-bit windowed Windows program"
  else
    fail "tarvenlok.exe: signature $signature, machine $machine, subsystem $subsystem"
  fi

  # Notepad shows the readme right on any Windows: UTF-8 with its mark,
  # CR LF line ends.
  if [ "$(head -c 3 "$unpacked/README.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] &&
    ! LC_ALL=C grep -q $'[^\r]$\|^$' "$unpacked/README.txt"; then
    pass "README.txt is UTF-8 with a byte order mark and CR LF lines"
  else
    fail "README.txt must start with the UTF-8 byte order mark and end every line with CR LF"
  fi

  if ! command -v wine >/dev/null; then
    skip "running the zip's program: wine is not installed (dpkg --add-architecture i386; apt-get install wine wine32)"
  else
    # A fresh prefix: nothing but the unpacked folder is installed.
    export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
    convert_examples "the zip's program under wine" "$unpacked" '\\' \
      env -u DISPLAY wine ./tarvenlok.exe
    wineserver -k 2>/dev/null || true
  fi
fi

if [ "$failures" != 0 ]; then
  echo "check-packages: $failures check(s) failed" >&2
  exit 1
fi
echo "check-packages: all package checks passed"
