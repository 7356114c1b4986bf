# SPDX-License-Identifier: BSD-3-Clause
# What both mingw-w64 cross-builds share; the including toolchain file sets
# CMAKE_SYSTEM_PROCESSOR first (i686 or x86_64). The -posix compilers are the
# ones whose C++ runtime has std::mutex and std::thread.
set(CMAKE_SYSTEM_NAME Windows)

set(_mingw_prefix ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw_prefix}-windres)
set(CMAKE_DLLTOOL ${_mingw_prefix}-dlltool)
set(CMAKE_OBJDUMP ${_mingw_prefix}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
