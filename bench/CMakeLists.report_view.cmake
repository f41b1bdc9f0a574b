# The report view on a million-line report: creation to first paint, and
# Ctrl+End to the painted last page, with peak memory. A plain Qt program.
add_executable(bench_report_view ${CMAKE_CURRENT_LIST_DIR}/bench_report_view.cpp)
target_link_libraries(bench_report_view PRIVATE brantel_report_view brantel_warnings)
