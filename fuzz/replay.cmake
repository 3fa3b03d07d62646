# Replays the seed corpora and the saved regressions through each fuzz
# target with a plain main, so that every test run (any compiler, the asan
# preset too) checks them. Included from tests/ and from fuzz/.
if(NOT TARGET fuzz_replay_chat_log)
  set(TARVENLOK_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
  foreach(target chat_log mail_folder raw_bytes speaker_table)
    add_executable(fuzz_replay_${target}
      ${TARVENLOK_FUZZ_DIR}/${target}_fuzzer.cpp ${TARVENLOK_FUZZ_DIR}/replay_main.cpp)
    target_link_libraries(fuzz_replay_${target} PRIVATE tarvenlok_driver_rules)
    target_include_directories(fuzz_replay_${target} PRIVATE ${TARVENLOK_FUZZ_DIR})
    tarvenlok_warnings(fuzz_replay_${target})
    set(replayed ${TARVENLOK_FUZZ_DIR}/corpus/${target})
    if(EXISTS ${TARVENLOK_FUZZ_DIR}/regressions/${target})
      list(APPEND replayed ${TARVENLOK_FUZZ_DIR}/regressions/${target})
    endif()
    add_test(NAME fuzz_replay.${target} COMMAND fuzz_replay_${target} ${replayed})
    set_tests_properties(fuzz_replay.${target} PROPERTIES LABELS "fuzz" TIMEOUT 120)
  endforeach()
endif()
