# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain (POSIX threads, for std::thread).
# Everything is linked statically, so the programs need nothing beyond KERNEL32 and msvcrt, and run
# under wine. Libraries built for the target are found only below CMAKE_FIND_ROOT_PATH or the paths
# given on the command line (GTest_DIR, KALDOREX_UTF8PROC_ROOT), never among the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALDOREX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALDOREX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALDOREX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KALDOREX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KALDOREX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test discovery and ctest run the test programs through wine.
find_program(KALDOREX_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KALDOREX_WINE})
# Listing the tests needs wine, so it waits until ctest runs rather than running after every link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
