#!/usr/bin/env bash
# Builds every configuration and runs every test:
#   0. installs what the legs need and the machine lacks: the Debian packages
#      of .ci/packages.txt (with the i386 architecture, for wine32) and the
#      ja_JP.UTF-8 locale, as root or through sudo when it asks no password;
#   1. the include rules (scripts/check-includes.sh);
#   2. the 32-bit Windows program (mingw preset);
#   3. the native debug build and all its tests (dev preset);
#   4. the sanitizer build and all its tests (asan preset);
#   5. the optimised build and its slow tests, the 2N/N check (release preset);
#   6. the Windows leg: the end-to-end suite against tarvenlok.exe under wine,
#      with its message boxes on Xvfb;
#   7. the package check and a short fuzzing run.
# A leg whose tools are still missing after that (no root, no sudo, no
# network) is skipped, and the last lines list every leg skipped and why.
# With CI=true nothing may be skipped: a missing tool fails the run.
#
# The builds go to build/<preset>, or to $TARVENLOK_BUILD_ROOT/<preset> when
# that is set (to leave the usual build folders alone). TARVENLOK_BUILD_JOBS
# caps the parallel build and test jobs (all cores by default); the
# program's own thread count, TARVENLOK_JOBS, is each test leg's to set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TARVENLOK_BUILD_JOBS:-$(nproc)}
started=$SECONDS

build_dir() { echo "${TARVENLOK_BUILD_ROOT:-$root/build}/$1"; }
configure() { local preset=$1; shift; cmake --preset "$preset" -B "$(build_dir "$preset")" "$@"; }
build() { cmake --build "$(build_dir "$1")" -j "$jobs"; }
run_tests() { local preset=$1; shift; ctest --test-dir "$(build_dir "$preset")" --output-on-failure -j "$jobs" "$@"; }

step() { printf '\n=== %s\n' "$*"; }

skipped=()
skip_leg() {  # what, why
  skipped+=("$1: $2")
  step "$1 SKIPPED: $2"
}

has_japanese_locale() { locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; }

# What is missing: the packages not installed, the i386 architecture, the
# locale. Installing asks for root; sudo is used only when it asks nothing.
install_missing() {
  local -a packages missing=()
  mapfile -t packages < <(sed -e 's/#.*//' .ci/packages.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
  local need_i386=false need_locale=false
  if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    install_note="no apt-get and dpkg here to install with"
    return
  fi
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  if ! dpkg --print-foreign-architectures | grep -qx i386 && [ "$(dpkg --print-architecture)" != i386 ]; then
    need_i386=true
  fi
  has_japanese_locale || need_locale=true
  if ((${#missing[@]} == 0)) && ! $need_i386 && ! $need_locale; then
    return
  fi

  local -a as_root=()
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      as_root=(sudo -n)
    else
      local wanted="${missing[*]}"
      $need_i386 && wanted+=" the i386 architecture"
      $need_locale && wanted+=" the ja_JP.UTF-8 locale"
      install_note="not root, and sudo asks for a password or is missing; run as root to install them"
      echo "note: cannot install what the tests need (${wanted# }): $install_note"
      return
    fi
  fi

  step "Installing what the tests need"
  if $need_i386; then
    echo "Adding the i386 architecture (wine32)"
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  local -a apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q)
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if ! "${apt[@]}" update </dev/null; then
      install_note="apt-get could not read the package lists (no network?)"
      echo "note: $install_note" >&2
    elif ! "${apt[@]}" install "${missing[@]}" </dev/null; then
      # One at a time, so that one that cannot be had keeps no other out.
      local -a failed=()
      for package in "${missing[@]}"; do
        "${apt[@]}" install "$package" </dev/null || failed+=("$package")
      done
      if ((${#failed[@]})); then
        install_note="apt-get could not install: ${failed[*]}"
        echo "note: $install_note" >&2
      fi
    fi
  fi
  if ! has_japanese_locale; then
    if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null 2>&1; then
      echo "Making the ja_JP.UTF-8 locale"
      if grep -q '^# *ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
        "${as_root[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
      elif ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
        echo 'ja_JP.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
      fi
      "${as_root[@]}" locale-gen || true
    fi
  fi
}
install_note=""
install_missing
# Why a leg that lacks a tool could not have it installed.
why_missing() { echo "missing$1${install_note:+ ($install_note)}"; }

# Without these nothing can be built: no leg runs.
for tool in cmake ctest g++ make; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "error: $(why_missing " $tool")" >&2
    exit 1
  fi
done

mingw_missing=""
if ! command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1; then
  mingw_missing=" i686-w64-mingw32-g++-posix"
fi
# The leg runs the program that mingw builds, so it needs the compiler too.
wine_missing=$mingw_missing
for tool in i686-w64-mingw32-objdump wine wineserver Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    wine_missing+=" $tool"
  fi
done
if ! has_japanese_locale; then
  wine_missing+=" the ja_JP.UTF-8 locale"
fi
browser_missing=""
if ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1 &&
   [ -z "${CHROMIUM:-}" ]; then
  browser_missing=" chromium"
fi
if [ "${CI:-}" = true ] && [ -n "$wine_missing$browser_missing" ]; then
  echo "error: every leg is required in CI, and these are missing:$wine_missing$browser_missing" >&2
  exit 1
fi
if [ -n "$mingw_missing" ]; then
  echo "note: the Windows program will not be built; $(why_missing "$mingw_missing")"
fi
if [ -n "$wine_missing" ]; then
  echo "note: the Windows leg will be SKIPPED; $(why_missing "$wine_missing")"
fi
if [ -n "$browser_missing" ]; then
  echo "note: the browser tests will be SKIPPED; $(why_missing "$browser_missing")"
fi

step "Include rules"
scripts/check-includes.sh

windows_exe=""
if [ -z "$mingw_missing" ]; then
  step "Windows program (mingw)"
  configure mingw
  build mingw
  windows_exe="$(build_dir mingw)/tarvenlok.exe"
else
  skip_leg "Windows program" "$(why_missing "$mingw_missing")"
fi

for preset in dev asan; do
  step "Native build and tests ($preset)"
  # Only the dev build drives the Windows program; its wine prefix lives there.
  exe=""
  [ "$preset" = dev ] && [ -z "$wine_missing" ] && exe="$windows_exe"
  configure "$preset" -DTARVENLOK_WINDOWS_EXE="$exe"
  build "$preset"
  run_tests "$preset" -LE 'windows|slow'
done
if [ -n "$browser_missing" ]; then
  skipped+=("Browser tests (dev, asan): $(why_missing "$browser_missing")")
fi

step "Optimised build and its slow tests (release)"
configure release
build release
run_tests release -L slow

if [ -z "$wine_missing" ]; then
  step "Windows leg: the end-to-end suite under wine"
  leg_started=$SECONDS
  run_tests dev -L windows
  echo "Windows leg took $((SECONDS - leg_started)) s"
else
  skip_leg "Windows leg" "$(why_missing "$wine_missing")"
fi

if [ -x scripts/check-packages.sh ]; then
  step "Packages"
  scripts/check-packages.sh
  if [ -n "$mingw_missing" ]; then
    skipped+=("Packages: the Windows zip, $(why_missing "$mingw_missing")")
  elif ! command -v wine >/dev/null 2>&1; then
    skipped+=("Packages: running the zip's program, $(why_missing " wine")")
  fi
fi

if [ -x scripts/fuzz.sh ]; then
  if command -v clang++ >/dev/null 2>&1; then
    step "Fuzzing, ${FUZZ_SECONDS:-60} s per target"
    FUZZ_SECONDS=${FUZZ_SECONDS:-60} FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-$(build_dir fuzz)} scripts/fuzz.sh
  elif [ "${CI:-}" = true ]; then
    echo "error: clang is required in CI for the fuzzing run" >&2
    exit 1
  else
    skip_leg "Fuzzing" "$(why_missing " clang++")"
  fi
fi

if ((${#skipped[@]})); then
  step "Tests passed in $((SECONDS - started)) s, with ${#skipped[@]} leg(s) SKIPPED:"
  printf '  - %s\n' "${skipped[@]}"
else
  step "All tests passed in $((SECONDS - started)) s; no leg skipped"
fi
