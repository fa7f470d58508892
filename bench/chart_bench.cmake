# Chart plotter: the dashboard's frames and how the cost scales with points and width.
kaldorex_benchmark(chart_bench SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/chart_bench.cpp" LIBS chart)
