# SPDX-License-Identifier: BSD-3-Clause
# Import libraries for Windows DLLs that no build machine here has (wpcap.dll,
# Wireshark's DLLs), made at build time by dlltool from a .def of their
# exports. capbridge_import_library(<lib> <dll> <def>) adds the command that
# makes <lib>; the caller's target that depends on it is its own.
include_guard(GLOBAL)

if(NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool dlltool)
endif()
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "dlltool not found: set CMAKE_DLLTOOL (the mingw toolchain files do)")
endif()

function(capbridge_import_library lib dll def)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll} --output-lib ${lib}
    DEPENDS ${def}
    COMMENT "Import library for ${dll} (${lib})"
    VERBATIM)
endfunction()
