# Third-party libraries, all from the system's packages.
find_package(Threads REQUIRED)

set(KALDOREX_UTF8PROC_ROOT "" CACHE PATH "Prefix of a utf8proc built for the target (cross builds); empty uses pkg-config")

if(NOT TARGET utf8proc::utf8proc)
  if(KALDOREX_UTF8PROC_ROOT)
    # Cross builds point at a utf8proc built from source for the target.
    add_library(utf8proc::utf8proc STATIC IMPORTED GLOBAL)
    set_target_properties(utf8proc::utf8proc PROPERTIES
      IMPORTED_LOCATION "${KALDOREX_UTF8PROC_ROOT}/lib/libutf8proc.a"
      INTERFACE_INCLUDE_DIRECTORIES "${KALDOREX_UTF8PROC_ROOT}/include"
      INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
    add_library(utf8proc::utf8proc ALIAS PkgConfig::UTF8PROC)
  endif()
endif()

# CLI11 (Debian's libcli11-dev) reads kaldorex-plot's command line. It is header-only and the same for
# every target, so a cross build takes the build machine's headers: copied, the CLI directory alone, into
# the build tree, so that no other header of the build machine comes onto the target's include path.
if(NOT TARGET CLI11::CLI11)
  if(CMAKE_CROSSCOMPILING)
    find_path(KALDOREX_CLI11_HOST_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY "${KALDOREX_CLI11_HOST_INCLUDE}/CLI" DESTINATION "${PROJECT_BINARY_DIR}/cli11/include")
    add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
    set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${PROJECT_BINARY_DIR}/cli11/include")
  else()
    find_package(CLI11 CONFIG REQUIRED)
  endif()
endif()
