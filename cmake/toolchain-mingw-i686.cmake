# SPDX-License-Identifier: BSD-3-Clause
# Cross-build for Windows (i686) with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)

# 32-bit Wine's loader (Debian's wine32:i386); ctest runs the test programs with it.
find_program(CAPBRIDGE_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(CAPBRIDGE_WINE32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CAPBRIDGE_WINE32})
endif()
