#!/usr/bin/env bash
# Builds every configuration and runs every test:
#   1. the include rules (scripts/check-includes.sh);
#   2. the 32-bit Windows program (mingw preset), whenever its compiler is here;
#   3. the native debug build and all its tests (dev preset);
#   4. the sanitizer build and all its tests (asan preset);
#   5. the optimised build and its slow tests, the 2N/N check (release preset);
#   6. the Windows leg: the end-to-end suite against tarvenlok.exe under wine,
#      with its message boxes on Xvfb;
#   7. the package check and a short fuzzing run, when their tools are here.
# With CI=true the Windows program and its leg are required: a missing tool
# fails the run. Elsewhere the leg runs when wine, Xvfb, xdotool and the
# ja_JP.UTF-8 locale are present as well, and a skip names what was missing.
#
# The builds go to build/<preset>, or to $TARVENLOK_BUILD_ROOT/<preset> when
# that is set (to leave the usual build folders alone). TARVENLOK_JOBS caps
# the parallel jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TARVENLOK_JOBS:-$(nproc)}
started=$SECONDS

build_dir() { echo "${TARVENLOK_BUILD_ROOT:-$root/build}/$1"; }
configure() { local preset=$1; shift; cmake --preset "$preset" -B "$(build_dir "$preset")" "$@"; }
build() { cmake --build "$(build_dir "$1")" -j "$jobs"; }
run_tests() { local preset=$1; shift; ctest --test-dir "$(build_dir "$preset")" --output-on-failure -j "$jobs" "$@"; }

step() { printf '\n=== %s\n' "$*"; }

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
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  wine_missing+=" the ja_JP.UTF-8 locale"
fi
if [ -n "$wine_missing" ] && [ "${CI:-}" = true ]; then
  echo "error: the Windows program and its leg are required in CI, and these are missing:$wine_missing" >&2
  exit 1
fi
if [ -n "$mingw_missing" ]; then
  echo "note: the Windows program will not be built; missing:$mingw_missing"
fi
if [ -n "$wine_missing" ]; then
  echo "note: the Windows leg will be SKIPPED; missing:$wine_missing"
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
  step "Windows program SKIPPED: missing$mingw_missing"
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
  step "Windows leg SKIPPED: missing$wine_missing (run .ci/run as root to install them)"
fi

if [ -x scripts/check-packages.sh ]; then
  step "Packages"
  scripts/check-packages.sh
fi

if [ -x scripts/fuzz.sh ]; then
  if command -v clang++ >/dev/null 2>&1; then
    step "Fuzzing, ${FUZZ_SECONDS:-60} s per target"
    FUZZ_SECONDS=${FUZZ_SECONDS:-60} FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-$(build_dir fuzz)} scripts/fuzz.sh
  elif [ "${CI:-}" = true ]; then
    echo "error: clang is required in CI for the fuzzing run" >&2
    exit 1
  else
    step "Fuzzing SKIPPED: clang++ is not installed"
  fi
fi

step "All tests passed in $((SECONDS - started)) s"
