# SPDX-License-Identifier: BSD-3-Clause
# Wireshark plug-in builds for Windows without Wireshark's Windows development
# files: Debian's Wireshark and glib headers, a glibconfig.h of our own for
# 64-bit Windows (oaihdr/windows/glibconfig.h.in), and import libraries made
# at build time from oaihdr/windows/*.def, as for wpcap.
#
# oaihdr_wireshark_windows(<target> <major.minor>) defines an interface target
# that compiles and links a plug-in for that release; its property
# OAIHDR_IMPORTED_DLLS names the Wireshark DLLs such a plug-in imports.
include_guard(GLOBAL)

set(_ws_windows_dir ${CMAKE_CURRENT_LIST_DIR}/../oaihdr/windows)
find_path(OAIHDR_WIRESHARK_HEADER_DIR epan/packet.h
  PATHS /usr/include/wireshark NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(OAIHDR_GLIB_HEADER_DIR glib.h
  PATHS /usr/include/glib-2.0 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
file(GLOB _ws_host_glibconfig /usr/lib/*/glib-2.0/include/glibconfig.h)
if(NOT OAIHDR_WIRESHARK_HEADER_DIR OR NOT OAIHDR_GLIB_HEADER_DIR OR NOT _ws_host_glibconfig)
  message(FATAL_ERROR "Wireshark's and glib's headers not found: install libwireshark-dev")
endif()
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "dlltool not found: set CMAKE_DLLTOOL (the mingw toolchain files do)")
endif()

# Our glibconfig.h carries the version of the glib headers it goes with.
list(GET _ws_host_glibconfig 0 _ws_host_glibconfig)
foreach(part MAJOR MINOR MICRO)
  file(STRINGS ${_ws_host_glibconfig} _line REGEX "^#define GLIB_${part}_VERSION ")
  string(REGEX REPLACE ".* ([0-9]+)$" "\\1" GLIB_${part}_VERSION "${_line}")
endforeach()
set(_ws_glibconfig_dir ${CMAKE_BINARY_DIR}/wireshark-windows/include)
configure_file(${_ws_windows_dir}/glibconfig.h.in ${_ws_glibconfig_dir}/glibconfig.h @ONLY)

# The headers alone, for the plug-in and for what stands in for Wireshark.
add_library(oaihdr_wireshark_headers INTERFACE)
target_include_directories(oaihdr_wireshark_headers SYSTEM INTERFACE
  ${_ws_glibconfig_dir} ${OAIHDR_WIRESHARK_HEADER_DIR} ${OAIHDR_GLIB_HEADER_DIR})

# Import library <lib> for <dll> from the EXPORTS of the given .def files.
function(_ws_import_library lib dll)
  set(def ${lib}.def)
  set(text "LIBRARY ${dll}\nEXPORTS\n")
  foreach(source IN LISTS ARGN)
    file(STRINGS ${source} names REGEX "^[A-Za-z_]")
    list(FILTER names EXCLUDE REGEX "^(LIBRARY|EXPORTS)")
    list(JOIN names "\n" names)
    string(APPEND text "${names}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endforeach()
  file(CONFIGURE OUTPUT ${def} CONTENT "${text}" @ONLY)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll} --output-lib ${lib}
    DEPENDS ${def}
    COMMENT "Import library for ${dll} (${lib})"
    VERBATIM)
endfunction()

function(oaihdr_wireshark_windows target release)
  string(REPLACE "." ";" parts ${release})
  list(GET parts 0 major)
  list(GET parts 1 minor)
  set(dir ${CMAKE_BINARY_DIR}/wireshark-windows/${release})
  # wmem moved from libwireshark.dll to libwsutil.dll in 3.6.
  if(release VERSION_LESS 3.6)
    _ws_import_library(${dir}/libwireshark.a libwireshark.dll
      ${_ws_windows_dir}/libwireshark.def ${_ws_windows_dir}/libwsutil.def)
    set(libs ${dir}/libwireshark.a)
    set(dlls libwireshark.dll)
  else()
    _ws_import_library(${dir}/libwireshark.a libwireshark.dll ${_ws_windows_dir}/libwireshark.def)
    _ws_import_library(${dir}/libwsutil.a libwsutil.dll ${_ws_windows_dir}/libwsutil.def)
    set(libs ${dir}/libwireshark.a ${dir}/libwsutil.a)
    set(dlls libwireshark.dll libwsutil.dll)
  endif()
  add_custom_target(${target}_implibs DEPENDS ${libs})

  add_library(${target} INTERFACE)
  target_compile_definitions(${target} INTERFACE
    OAIHDR_WIRESHARK_MAJOR=${major} OAIHDR_WIRESHARK_MINOR=${minor})
  target_link_libraries(${target} INTERFACE oaihdr_wireshark_headers ${libs})
  target_link_options(${target} INTERFACE -static -static-libgcc -static-libstdc++)
  add_dependencies(${target} ${target}_implibs)
  set_target_properties(${target} PROPERTIES OAIHDR_IMPORTED_DLLS "${dlls}")
endfunction()
