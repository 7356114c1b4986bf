# Cross-build for Windows (x86_64) with mingw-w64. The -posix compilers are the
# ones whose C++ runtime has std::mutex and std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw_prefix x86_64-w64-mingw32)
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

# Debian's wine64 keeps its loader off PATH; ctest runs the test programs with it.
find_program(CAPBRIDGE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT CAPBRIDGE_WINE64)
  find_program(CAPBRIDGE_WINE64 NAMES wine64)
endif()
if(CAPBRIDGE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CAPBRIDGE_WINE64})
endif()
