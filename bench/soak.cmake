# The soak: the real game headless for 2,000 doll taps and 100,000 random clicks; checks that
# resident memory stays flat after warm-up. A program, not a timed test: run build/bench/soak.
add_executable(soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp)
target_compile_definitions(soak PRIVATE DOLLHOUSE_BUILT_CONTENT="${CMAKE_BINARY_DIR}/content")
target_link_libraries(soak PRIVATE dollhouse_script dollhouse_warnings)
