# Builds a consumer of the installed chart library with nothing but the compiler and the flags that
# `pkg-config kaldorex-chart` gives, then runs it.
#   cmake -DPKG_CONFIG_DIR=<dir of kaldorex-chart.pc> -DCXX=<compiler> -DSOURCE=<main.cpp> -DWORK=<dir>
#         [-DEXTRA_FLAGS=<flags>] -P pkg_config.cmake
foreach(required PKG_CONFIG_DIR CXX SOURCE WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(ENV{PKG_CONFIG_PATH} "${PKG_CONFIG_DIR}")
run(pkg-config --atleast-version=1.2 kaldorex-chart)
# pkg-config of Debian 12 keeps the License field to itself; the file says it.
file(STRINGS "${PKG_CONFIG_DIR}/kaldorex-chart.pc" licence REGEX "^License:")
if(NOT licence STREQUAL "License: Apache-2.0")
  message(FATAL_ERROR "kaldorex-chart.pc names its licence as \"${licence}\", not Apache-2.0")
endif()
run(pkg-config --cflags --libs kaldorex-chart)
separate_arguments(flags UNIX_COMMAND "${output}")
separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
file(MAKE_DIRECTORY "${WORK}")
run("${CXX}" -std=c++20 ${extra} "${SOURCE}" ${flags} -o "${WORK}/consumer")
run("${WORK}/consumer")
