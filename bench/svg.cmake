# Reading a whole screen package: parsing, and rasterising every drawing at scale 1 and 4.
add_executable(rasterise_bench ${CMAKE_CURRENT_LIST_DIR}/rasterise_bench.cpp)
target_compile_definitions(rasterise_bench PRIVATE
  DOLLHOUSE_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content")
target_link_libraries(rasterise_bench PRIVATE
  dollhouse_svg benchmark::benchmark dollhouse_warnings)
