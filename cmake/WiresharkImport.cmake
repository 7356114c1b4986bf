# SPDX-License-Identifier: BSD-3-Clause
# Wireshark plug-in builds for Windows without Wireshark's Windows development
# files: Debian's Wireshark and glib headers, a glibconfig.h of our own for
# 64-bit Windows (oaihdr/windows/glibconfig.h.in), and import libraries made
# at build time from oaihdr/windows/*.def, as for wpcap.
#
# oaihdr_wireshark_windows(<target> <major.minor>) defines an interface target
# that compiles and links a plug-in for that release, with that release's own
# headers; its property OAIHDR_IMPORTED_DLLS names the Wireshark DLLs such a
# plug-in imports, OAIHDR_IMPORT_CHECKS the import .defs made for it, each
# with the Linux library of the same release to check it against, and
# OAIHDR_LOADER_EXPORTS how many names the release's loader looks up.
#
# A release's headers and libraries: those of the Debian suite named for it
# in scripts/lib/wireshark-releases (cmake/WiresharkReleases.cmake), unpacked
# below OAIHDR_WINDOWS_WIRESHARK_DEV/<suite> (scripts/build-windows.sh does
# it, scripts/lib/wireshark-dev.sh), never the build machine's own: which
# Wireshark a DLL is compiled for does not depend on the machine (glib's
# headers are the machine's; glib's ABI does not differ between them). A release without a
# suite is compiled with the headers its row names and its imports checked
# against the nearest newer release's libraries.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WiresharkReleases.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ImportLibrary.cmake)

set(_ws_windows_dir ${CMAKE_CURRENT_LIST_DIR}/../oaihdr/windows)
find_path(OAIHDR_GLIB_HEADER_DIR glib.h
  PATHS /usr/include/glib-2.0 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
file(GLOB _ws_host_glibconfig /usr/lib/*/glib-2.0/include/glibconfig.h)
if(NOT OAIHDR_GLIB_HEADER_DIR OR NOT _ws_host_glibconfig)
  message(FATAL_ERROR "glib's headers not found: install libglib2.0-dev")
endif()
set(OAIHDR_WINDOWS_WIRESHARK_DEV ${CMAKE_CURRENT_LIST_DIR}/../out/wireshark-dev CACHE PATH
  "Folder with each Debian suite's Wireshark packages unpacked, <suite>/usr/...")

# The unpacked packages of a suite: its root.
function(_ws_suite_root suite out)
  set(root ${OAIHDR_WINDOWS_WIRESHARK_DEV}/${suite})
  if(NOT EXISTS ${root}/.unpacked)
    message(FATAL_ERROR "${suite}'s Wireshark packages are not unpacked in ${root}: scripts/build-windows.sh does it")
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The headers a release's plug-in is compiled with, checked to be the
# release the table names for them.
function(_ws_release_headers release out)
  wireshark_release_facts(${release} facts)
  _ws_suite_root(${facts_HEADERS_SUITE} root)
  set(dir ${root}/usr/include/wireshark)
  file(STRINGS ${dir}/ws_version.h version REGEX "WIRESHARK_VERSION_M")
  string(REGEX REPLACE ".*MAJOR ([0-9]+).*MINOR ([0-9]+).*" "\\1.\\2" version "${version}")
  if(NOT version VERSION_EQUAL facts_HEADERS)
    message(FATAL_ERROR "The headers for Wireshark ${release} in ${dir} are ${version}'s, not ${facts_HEADERS}'s")
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# Our glibconfig.h carries the version of the glib headers it goes with.
list(GET _ws_host_glibconfig 0 _ws_host_glibconfig)
foreach(part MAJOR MINOR MICRO)
  file(STRINGS ${_ws_host_glibconfig} _line REGEX "^#define GLIB_${part}_VERSION ")
  string(REGEX REPLACE ".* ([0-9]+)$" "\\1" GLIB_${part}_VERSION "${_line}")
endforeach()
set(_ws_glibconfig_dir ${CMAKE_BINARY_DIR}/wireshark-windows/include)
configure_file(${_ws_windows_dir}/glibconfig.h.in ${_ws_glibconfig_dir}/glibconfig.h @ONLY)

# The headers alone, for what stands in for Wireshark: those of the oldest
# release a plug-in is built for.
wireshark_releases(_ws_windows_releases WINDOWS)
list(GET _ws_windows_releases 0 _ws_oldest)
_ws_release_headers(${_ws_oldest} _ws_oldest_headers)
add_library(oaihdr_wireshark_headers INTERFACE)
target_include_directories(oaihdr_wireshark_headers SYSTEM INTERFACE
  ${_ws_glibconfig_dir} ${_ws_oldest_headers} ${OAIHDR_GLIB_HEADER_DIR})

# Import library <lib> for <dll> from the EXPORTS of the given .def files that
# the release has: a name marked "; from X.Y" is left out before that release,
# one marked "; before X.Y" from then on.
function(_ws_import_library lib dll release)
  set(def ${lib}.def)
  set(text "LIBRARY ${dll}\nEXPORTS\n")
  foreach(source IN LISTS ARGN)
    file(STRINGS ${source} lines REGEX "^[A-Za-z_]")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${line}")
      if(name MATCHES "^(LIBRARY|EXPORTS)$")
        continue()
      elseif(line MATCHES "; from ([0-9.]+)" AND release VERSION_LESS CMAKE_MATCH_1)
        continue()
      elseif(line MATCHES "; before ([0-9.]+)" AND NOT release VERSION_LESS CMAKE_MATCH_1)
        continue()
      endif()
      string(APPEND text "${name}\n")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endforeach()
  file(CONFIGURE OUTPUT ${def} CONTENT "${text}" @ONLY)
  capbridge_import_library(${lib} ${dll} ${def})
endfunction()

function(oaihdr_wireshark_windows target release)
  string(REPLACE "." ";" parts ${release})
  list(GET parts 0 major)
  list(GET parts 1 minor)
  set(dir ${CMAKE_BINARY_DIR}/wireshark-windows/${release})
  wireshark_release_facts(${release} facts)
  _ws_release_headers(${release} headers_dir)
  _ws_suite_root(${facts_LIBRARIES_SUITE} libraries_root)
  file(GLOB libraries_dir ${libraries_root}/usr/lib/*/libwireshark.so)
  get_filename_component(libraries_dir "${libraries_dir}" DIRECTORY)
  set(libs "")
  set(checks "")
  foreach(dll IN LISTS facts_WINDOWS_DLLS)
    string(REGEX REPLACE "\\.dll$" "" name ${dll})
    # Before libwsutil.dll, libwireshark.dll had its exports too.
    set(defs ${_ws_windows_dir}/${name}.def)
    if(name STREQUAL "libwireshark" AND NOT "libwsutil.dll" IN_LIST facts_WINDOWS_DLLS)
      list(APPEND defs ${_ws_windows_dir}/libwsutil.def)
    endif()
    _ws_import_library(${dir}/${name}.a ${dll} ${release} ${defs})
    list(APPEND libs ${dir}/${name}.a)
    list(APPEND checks "${dir}/${name}.a.def|${libraries_dir}/${name}.so")
  endforeach()
  add_custom_target(${target}_implibs DEPENDS ${libs})

  add_library(${target} INTERFACE)
  target_compile_definitions(${target} INTERFACE
    OAIHDR_WIRESHARK_MAJOR=${major} OAIHDR_WIRESHARK_MINOR=${minor})
  target_include_directories(${target} SYSTEM INTERFACE
    ${_ws_glibconfig_dir} ${headers_dir} ${OAIHDR_GLIB_HEADER_DIR})
  target_link_libraries(${target} INTERFACE ${libs})
  target_link_options(${target} INTERFACE -static -static-libgcc -static-libstdc++)
  add_dependencies(${target} ${target}_implibs)
  list(LENGTH facts_LOADER_EXPORTS exports)
  set_target_properties(${target} PROPERTIES OAIHDR_IMPORTED_DLLS "${facts_WINDOWS_DLLS}"
    OAIHDR_IMPORT_CHECKS "${checks}" OAIHDR_LOADER_EXPORTS ${exports})
endfunction()
