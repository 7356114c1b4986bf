# SPDX-License-Identifier: BSD-3-Clause
# Cross-build for Windows (x86_64) with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

# Debian's wine64 keeps its loader off PATH; ctest runs the test programs with it.
find_program(CAPBRIDGE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT CAPBRIDGE_WINE64)
  find_program(CAPBRIDGE_WINE64 NAMES wine64)
endif()
if(CAPBRIDGE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CAPBRIDGE_WINE64})
endif()
