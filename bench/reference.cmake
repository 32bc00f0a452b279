# The references a user would run instead of the game: librsvg drawing whole packages, in a
# process of its own with the default heap. Links no part of the game.
pkg_check_modules(REFERENCE_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo librsvg-2.0)
add_executable(reference_bench ${CMAKE_CURRENT_LIST_DIR}/reference_bench.cpp)
target_compile_definitions(reference_bench PRIVATE
  DOLLHOUSE_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content")
target_link_libraries(reference_bench PRIVATE
  PkgConfig::REFERENCE_BENCH_DEPS benchmark::benchmark dollhouse_warnings)
add_dependencies(reference_bench content)
