# Benchmarks of the window and of the search; included from bench/CMakeLists.txt.
add_executable(bench_search bench_search.cpp)
target_include_directories(bench_search PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(bench_search PRIVATE brantel_report brantel_warnings)

if(BRANTEL_BUILD_GUI)
  add_executable(bench_window_load bench_window_load.cpp)
  target_include_directories(bench_window_load PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(bench_window_load PRIVATE brantel_shell brantel_warnings)

  # Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1; prints the figures against their targets.
  add_executable(bench_geometry_window bench_geometry_window.cpp)
  target_include_directories(bench_geometry_window PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(bench_geometry_window PRIVATE brantel_geometry_view brantel_warnings)
endif()
