# The generator of benchmark inputs, which the pathological tests share with
# the benchmarks. Included from bench/ and from tests/.
if(NOT TARGET tarvenlok_bench_inputs)
  add_library(tarvenlok_bench_inputs STATIC ${CMAKE_CURRENT_LIST_DIR}/generator.cpp)
  target_include_directories(tarvenlok_bench_inputs PUBLIC ${PROJECT_SOURCE_DIR})
  tarvenlok_warnings(tarvenlok_bench_inputs)
endif()
