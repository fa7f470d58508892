kaldorex_benchmark(ui_bench SOURCES ui_bench.cpp LIBS ui_text)
