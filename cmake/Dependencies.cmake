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
