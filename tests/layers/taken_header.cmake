# Compiles SOURCE, a file that includes HEADER alone, with the include roots INCLUDES ("|"-separated) and,
# searched after them, the system folder SYSTEM, which holds a copy of every header the layer tests name
# (as an installed package holds chart/chart.h). The compiler lists each file it opens (-H), so what
# decides is which file it took for HEADER:
#   EXPECT=sees   one under the build's include roots, LAYERS, and the source compiles;
#   EXPECT=hides  the system folder's copy: the layer's include roots do not hold HEADER.
# A header installed on the machine never decides: the system folder given here comes before the system's.
#   cmake -DCOMPILER=... -DINCLUDES=... -DSYSTEM=... -DLAYERS=... -DSOURCE=... -DHEADER=... -DEXPECT=... -P taken_header.cmake

string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-I")
execute_process(
  COMMAND "${COMPILER}" -std=c++20 -fsyntax-only -H ${includes} -isystem "${SYSTEM}" "${SOURCE}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

# -H writes ". <path>" for each file the source includes itself (the source includes HEADER alone), a dot
# more for each level below; those below are left out of the messages.
set(taken "")
if(output MATCHES "(^|\n)\\. ([^\n]*)")
  set(taken "${CMAKE_MATCH_2}")
endif()
string(REGEX REPLACE "\n\\.\\.[^\n]*" "" output "${output}")

if(EXPECT STREQUAL "sees")
  string(FIND "${taken}" "${LAYERS}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${HEADER} was not found in the build's include roots (taken: '${taken}'):\n${output}")
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER}, found in ${taken}, does not compile:\n${output}")
  endif()
elseif(EXPECT STREQUAL "hides")
  if(NOT taken STREQUAL "${SYSTEM}/${HEADER}")
    message(FATAL_ERROR "${HEADER} should be hidden from this layer, but the compiler took '${taken}':\n${output}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be sees or hides, not '${EXPECT}'")
endif()
