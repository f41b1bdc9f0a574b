# The geometry view's core on 1,000,000 faces; included from bench/CMakeLists.txt.
add_executable(bench_geometry bench_geometry.cpp)
target_include_directories(bench_geometry PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(bench_geometry PRIVATE brantel_geometry benchmark::benchmark brantel_warnings)
