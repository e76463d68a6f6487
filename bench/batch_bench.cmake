# beamvib-batch's beams per second beside a loop of LAPACK's dsygv on the same
# reduced matrices, and the executable's peak memory on a long input.
add_executable(batch_bench ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cpp)
target_link_libraries(batch_bench PRIVATE beam_batch)
if(LAPACK_FOUND)
  target_link_libraries(batch_bench PRIVATE ${LAPACK_LIBRARIES})
  target_compile_definitions(batch_bench PRIVATE BEAMVIB_BENCH_LAPACK=1)
endif()
