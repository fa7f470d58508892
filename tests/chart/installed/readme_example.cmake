# Builds the plotter example of the README against an installed chart library, as the README tells a
# user to: its prices.cpp with its CMakeLists.txt (find_package), and with its pkg-config command line;
# runs both and compares what they print, colours aside, with the output the README shows. Each piece
# is the fenced block after a line "<!-- example: NAME -->" in the README.
#   cmake -DREADME=<README.md> -DPREFIX=<install prefix> -DPKG_CONFIG_DIR=<dir of kaldorex-chart.pc>
#         -DCXX=<compiler> -DWORK=<dir> [-DGENERATOR=<CMake generator>] [-DEXTRA_FLAGS=<flags>]
#         -P readme_example.cmake
foreach(required README PREFIX PKG_CONFIG_DIR CXX WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()

function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "IN" "")
  if(NOT arg_IN)
    set(arg_IN "${WORK}")
  endif()
  execute_process(COMMAND ${arg_UNPARSED_ARGUMENTS} WORKING_DIRECTORY "${arg_IN}" RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    list(JOIN arg_UNPARSED_ARGUMENTS " " command)
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

foreach(path README PREFIX PKG_CONFIG_DIR WORK)
  get_filename_component(${path} "${${path}}" ABSOLUTE)
endforeach()
file(READ "${README}" readme)

# The text of the fenced block that follows the line "<!-- example: name -->", without its fences.
function(example name out)
  set(marker "<!-- example: ${name} -->\n")
  string(FIND "${readme}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${README} has no \"${marker}\"")
  endif()
  string(LENGTH "${marker}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${readme}" ${at} -1 rest)
  if(NOT rest MATCHES "^```[a-z]*\n")
    message(FATAL_ERROR "No fenced block follows \"${marker}\" in ${README}")
  endif()
  string(LENGTH "${CMAKE_MATCH_0}" fence)
  string(SUBSTRING "${rest}" ${fence} -1 rest)
  string(FIND "${rest}" "\n```" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "The block after \"${marker}\" in ${README} does not end")
  endif()
  string(SUBSTRING "${rest}" 0 ${end} block)
  set(${out} "${block}" PARENT_SCOPE)
endfunction()

example("prices.cpp" source)
example("CMakeLists.txt" project)
example("pkg-config" command)
example("output" expected)

# What a program printed, without its colour escapes and its final line break.
string(ASCII 27 escape)
function(expect_printed how printed)
  string(REGEX REPLACE "${escape}\\[[0-9;]*m" "" shown "${printed}")
  string(REGEX REPLACE "\n$" "" shown "${shown}")
  if(NOT shown STREQUAL expected)
    message(FATAL_ERROR "The README's example built with ${how} prints\n${shown}\ninstead of\n${expected}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/find_package/prices.cpp" "${source}\n")
file(WRITE "${WORK}/find_package/CMakeLists.txt" "${project}\n")
set(generator "")
if(DEFINED GENERATOR)
  set(generator -G "${GENERATOR}")
endif()
run("${CMAKE_COMMAND}" -S "${WORK}/find_package" -B "${WORK}/find_package/build" ${generator}
  "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run("${CMAKE_COMMAND}" --build "${WORK}/find_package/build")
run("${WORK}/find_package/build/prices")
expect_printed("find_package" "${output}")

# The command line as the README gives it, with this build's compiler (and its extra flags) for c++.
if(NOT command MATCHES "^c\\+\\+ ")
  message(FATAL_ERROR "The README's pkg-config example does not start with \"c++ \": ${command}")
endif()
string(REGEX REPLACE "^c\\+\\+ " "\"${CXX}\" ${EXTRA_FLAGS} " command "${command}")
file(WRITE "${WORK}/pkg-config/prices.cpp" "${source}\n")
set(ENV{PKG_CONFIG_PATH} "${PKG_CONFIG_DIR}")
run(sh -c "${command}" IN "${WORK}/pkg-config")
run("${WORK}/pkg-config/prices")
expect_printed("pkg-config" "${output}")
