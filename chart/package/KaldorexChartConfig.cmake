# find_package(KaldorexChart) gives the imported target Kaldorex::chart; link it and include
# "chart/chart.h". The library needs nothing beyond the C++20 standard library.
include("${CMAKE_CURRENT_LIST_DIR}/KaldorexChartTargets.cmake")
