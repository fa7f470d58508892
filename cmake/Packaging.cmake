# Installing and packaging. `cmake --install` puts kaldorex, kaldorex-plot and their manual pages in place (the
# chart library installs itself, see chart/CMakeLists.txt). CPack turns the install components into:
#   program    -> Debian package kaldorex, and the Windows ZIP kaldorex-<version>-win64.zip
#   chart_dev  -> Debian package libkaldorex-chart-dev
# tools/package.sh builds the Debian packages, tools/windows-build.sh the ZIP.
include(GNUInstallDirs)

option(KALDOREX_DEBIAN_DOCS "Install the copyright file and changelog that each Debian package carries" OFF)
set(KALDOREX_PACKAGE_CONTACT "KALDOREX developers <kaldorex@example.org>" CACHE STRING
  "Maintainer of the packages: name <address>")

# Debian wants directories 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The ZIP holds both programs and a short README at its top.
  install(TARGETS kaldorex kaldorex-plot RUNTIME DESTINATION . COMPONENT program)
  configure_file(doc/windows/README.txt "${PROJECT_BINARY_DIR}/doc/README.txt" @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${PROJECT_BINARY_DIR}/doc/README.txt" DESTINATION . COMPONENT program)
else()
  install(TARGETS kaldorex kaldorex-plot RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT program)

  # Manual pages and Debian changelogs are installed compressed, with no name or time stamp inside.
  find_program(KALDOREX_GZIP gzip REQUIRED)
  function(kaldorex_gzip source output)
    add_custom_command(OUTPUT "${output}"
      COMMAND "${KALDOREX_GZIP}" -9nc "${source}" > "${output}"
      DEPENDS "${source}" VERBATIM)
  endfunction()

  set(compressed_docs "")
  foreach(page IN ITEMS kaldorex kaldorex-plot)
    set(manual "${PROJECT_BINARY_DIR}/doc/${page}.1")
    configure_file("doc/${page}.1.in" "${manual}" @ONLY)
    kaldorex_gzip("${manual}" "${manual}.gz")
    list(APPEND compressed_docs "${manual}.gz")
    install(FILES "${manual}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT program)
  endforeach()

  if(KALDOREX_DEBIAN_DOCS)
    set(changelog "${PROJECT_SOURCE_DIR}/doc/debian/changelog")
    set(changelog_gz "${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz")
    kaldorex_gzip("${changelog}" "${changelog_gz}")
    list(APPEND compressed_docs "${changelog_gz}")
    foreach(component_package IN ITEMS "program;kaldorex" "chart_dev;libkaldorex-chart-dev")
      list(GET component_package 0 component)
      list(GET component_package 1 package)
      install(FILES doc/debian/copyright "${changelog_gz}"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}" COMPONENT ${component})
    endforeach()
  endif()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
endif()

set(CPACK_PACKAGE_NAME kaldorex)
set(CPACK_PACKAGE_VENDOR "The KALDOREX developers")
set(CPACK_PACKAGE_CONTACT "${KALDOREX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "kaldorex-${PROJECT_VERSION}-win64")
  set(CPACK_COMPONENTS_ALL program)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_COMPONENTS_ALL program chart_dev)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SOURCE kaldorex)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kaldorex)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION [[market dashboard and live plotter of piped numbers for the terminal
This package holds two programs for the terminal.
.
kaldorex-plot is a plotter: it draws the numbers piped into it (or read from
a file) as a live line chart, up to eight series, each in its colour, with a
labelled value axis that follows them. It can plot a counter's rate, and
prints the chart once as text when its output is not a terminal.
.
kaldorex is a market dashboard: it takes over the terminal's alternate screen
and shows a simulated price feed for BTC/USDT, the last 120 prices as a
coloured line chart with a labelled value axis, a running profit-and-loss
figure and, on request, a momentum analysis that lists time-stamped bullish
and bearish alerts. It reads no files and uses no network.
.
Both are driven from the keyboard and give the terminal back as they found it.]])

  set(CPACK_DEBIAN_CHART_DEV_PACKAGE_NAME libkaldorex-chart-dev)
  set(CPACK_DEBIAN_CHART_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_CHART_DEV_DESCRIPTION [[text line-chart library for C++20 (static library)
The chart library of KALDOREX: numeric series in, a multi-line text chart out,
with a value axis of right-aligned labels, box-drawing line glyphs and ANSI
colour escapes only where the colour changes. Pure functions, no I/O.
This package holds the static library, the header chart/chart.h, the CMake
package KaldorexChart (target Kaldorex::chart) and the pkg-config module
kaldorex-chart.]])

  # The changelog names the packages' version: the two must not drift apart.
  if(KALDOREX_DEBIAN_DOCS)
    file(STRINGS doc/debian/changelog changelog_head LIMIT_COUNT 1)
    set(package_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
    if(NOT changelog_head MATCHES "^kaldorex \\(${package_version}\\) ")
      message(FATAL_ERROR "doc/debian/changelog must start with an entry for ${package_version}: ${changelog_head}")
    endif()
  endif()
endif()

include(CPack)
