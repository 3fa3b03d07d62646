#!/usr/bin/env bash
# Builds the libFuzzer targets in their own build folder and runs each for a
# bounded time. Fails on any crash, leak, timeout or out-of-memory, and on a
# failed page check; the input that broke it is left in the findings folder
# (copy it to fuzz/regressions/<target>/ once fixed).
#
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-${FUZZ_SECONDS:-60}}
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
work=${FUZZ_WORK_DIR:-$build/work}
jobs=$(nproc)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTARVENLOK_FUZZERS=ON -DTARVENLOK_TESTS=OFF \
  -DTARVENLOK_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target \
  chat_log_fuzzer mail_folder_fuzzer raw_bytes_fuzzer speaker_table_fuzzer

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for target in chat_log mail_folder raw_bytes speaker_table; do
  corpus=$work/$target/corpus
  findings=$work/$target/findings
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  # The checked-in seeds and every saved regression; the raw target also
  # starts from the golden fixtures.
  cp -f fuzz/corpus/$target/* "$corpus"/
  if [ -d fuzz/regressions/$target ]; then cp -f fuzz/regressions/$target/* "$corpus"/ 2>/dev/null || true; fi
  if [ "$target" = raw_bytes ] && [ -d tests/fixtures ]; then
    find tests/fixtures -type f -name '*.txt' -size -64k -exec cp -f {} "$corpus"/ \; 2>/dev/null || true
  fi
  log=$work/$target/run.log
  echo "== $target: ${seconds}s"
  set +e
  "$build/fuzz/${target}_fuzzer" "$corpus" \
    -dict="fuzz/dict/$target.dict" -max_total_time="$seconds" \
    -timeout=2 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1
  rc=$?
  set -e
  # libFuzzer's own last words: executions, speed, coverage.
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" || true
  grep -E '^#[0-9]+' "$log" | tail -1 || true
  if [ $rc -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "!! $target failed (exit $rc); findings in $findings:"
    ls -l "$findings"
    grep -E 'ERROR|page check failed|SUMMARY|runtime error' "$log" | head -20 || true
    status=1
  fi
done

# Line coverage of the core reached by the corpora the runs grew: the
# replays built with clang's source-based coverage.
if command -v llvm-profdata >/dev/null && command -v llvm-cov >/dev/null; then
  coverage=$build-coverage
  cmake -S "$root" -B "$coverage" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DTARVENLOK_FUZZERS=ON -DTARVENLOK_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" >/dev/null
  cmake --build "$coverage" -j "$jobs" --target fuzz_replay_chat_log fuzz_replay_mail_folder \
    fuzz_replay_raw_bytes fuzz_replay_speaker_table >/dev/null
  rm -f "$coverage"/*.profraw
  objects=()
  for target in chat_log mail_folder raw_bytes speaker_table; do
    LLVM_PROFILE_FILE="$coverage/$target.profraw" \
      "$coverage/fuzz/fuzz_replay_$target" "$work/$target/corpus" >/dev/null
    objects+=(-object "$coverage/fuzz/fuzz_replay_$target")
  done
  llvm-profdata merge -o "$coverage/merged.profdata" "$coverage"/*.profraw
  echo "== line coverage of the core by the corpora"
  llvm-cov report "${objects[@]:1}" -instr-profile="$coverage/merged.profdata" \
    "$root/src/convert" "$root/src/render" "$root/src/speakers"
fi
exit $status
