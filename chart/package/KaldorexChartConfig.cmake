# SPDX-License-Identifier: Apache-2.0
# find_package(KaldorexChart) gives the imported target Kaldorex::chart; link it and include
# "chart/chart.h". The library needs nothing beyond the C++20 standard library; its licence is the
# target's SPDX_LICENSE property.
include("${CMAKE_CURRENT_LIST_DIR}/KaldorexChartTargets.cmake")
