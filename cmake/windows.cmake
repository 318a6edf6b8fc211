# Windows builds (mingw-w64, see cmake/toolchain-mingw-*.cmake): everything linked
# statically against libgcc, libstdc++ and winpthread, so libfpdrv.dll and fpdrv.exe need
# no MinGW runtime DLL beside them; tests run under Wine with a prefix in the build tree.
if(NOT MINGW)
  message(FATAL_ERROR "The Windows build is made with mingw-w64 (cmake/toolchain-mingw-*.cmake)")
endif()
set(FPDRV_BUILD_BENCH OFF CACHE BOOL "No Google Benchmark for mingw-w64" FORCE)
add_link_options(-static)
# Programs and libfpdrv.dll side by side, where Windows finds a program's DLLs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
# Windows 7 and later: CancelIoEx, CreateWaitableTimerExW.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE
                        # localtime_r (mingw-w64 maps it to localtime_s)
                        _POSIX_THREAD_SAFE_FUNCTIONS)

if(CMAKE_CROSSCOMPILING)
  # Wine, in a prefix of this build's own; no Mono or Gecko installer asked for.
  set(FPDRV_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEPREFIX=${FPDRV_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${FPDRV_WINE})
endif()
# What runs a program of this build in a test: the emulator, then the program.
set(FPDRV_RUN_PREFIX ${CMAKE_CROSSCOMPILING_EMULATOR})

# poll()'s vocabulary for the real-time pacer's interface (see line/win32/include/poll.h),
# for everything that includes line/real_time_pacer.h.
include_directories(${PROJECT_SOURCE_DIR}/line/win32/include)

# CLI11 is headers only, but its package points at /usr/include, whose C headers are the
# build machine's: its CLI folder is seen through a view of its own.
find_path(FPDRV_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(cli11_view ${PROJECT_BINARY_DIR}/include-views/cli11)
if(NOT EXISTS ${cli11_view}/CLI)
  file(MAKE_DIRECTORY ${cli11_view})
  file(CREATE_LINK ${FPDRV_CLI11_INCLUDE}/CLI ${cli11_view}/CLI SYMBOLIC)
endif()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${cli11_view})

if(FPDRV_BUILD_TESTS)
  # GoogleTest built from Debian's sources (package googletest) by this toolchain.
  set(FPDRV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${FPDRV_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${FPDRV_GOOGLETEST_SOURCE}: "
                        "scripts/install-deps --windows installs them (googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest, GTest::gmock, ... itself.
  add_subdirectory(${FPDRV_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
