# The game on the real art: whole frames, taps, zoom, picture export and doll switches, each
# against a reference measured in the same run; and resident memory after a doll, a zoom to 4
# and many doll switches. Both need the packed content.
pkg_check_modules(GAME_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo pixman-1 libturbojpeg librsvg-2.0)
foreach(bench game_bench memory_bench)
  add_executable(${bench} ${CMAKE_CURRENT_LIST_DIR}/${bench}.cpp)
  target_compile_definitions(${bench} PRIVATE DOLLHOUSE_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content")
  target_link_libraries(${bench} PRIVATE
    dollhouse_script PkgConfig::GAME_BENCH_DEPS benchmark::benchmark dollhouse_warnings)
  add_dependencies(${bench} content)
endforeach()
# The start to doll 10's first frame, timed from exec by bench/run.
add_executable(start_bench ${CMAKE_CURRENT_LIST_DIR}/start_bench.cpp)
target_compile_definitions(start_bench PRIVATE DOLLHOUSE_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content")
target_link_libraries(start_bench PRIVATE dollhouse_script dollhouse_warnings)
add_dependencies(start_bench content)
