# Composing the stage and saving a picture, each against the libraries' own speed on the same work.
pkg_check_modules(COMPOSE_BENCH_DEPS REQUIRED IMPORTED_TARGET cairo pixman-1 libturbojpeg)
add_executable(compose_bench ${CMAKE_CURRENT_LIST_DIR}/compose_bench.cpp)
target_link_libraries(compose_bench PRIVATE
  dollhouse_render PkgConfig::COMPOSE_BENCH_DEPS benchmark::benchmark_main dollhouse_warnings)
