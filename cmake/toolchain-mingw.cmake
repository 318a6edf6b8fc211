# Cross-building for Windows with Debian's mingw-w64 (the posix thread model, for
# std::thread), for the processor the including toolchain file names; programs built
# here run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(FPDRV_MINGW_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${FPDRV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FPDRV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FPDRV_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${FPDRV_MINGW_TRIPLET}-dlltool)
# Libraries and headers come from the mingw-w64 tree only; header-only CMake packages
# (CLI11) are taken from the build machine as well.
set(CMAKE_FIND_ROOT_PATH /usr/${FPDRV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Tests (ctest, gtest discovery) run the programs through Wine.
find_program(FPDRV_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FPDRV_WINE})
