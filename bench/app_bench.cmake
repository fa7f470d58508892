# The dashboard: View on a full model, Update of one tick, and a whole tick down to the painted bytes.
kaldorex_benchmark(app_bench SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/app_bench.cpp" LIBS app ui_text)
