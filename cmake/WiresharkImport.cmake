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
# with the Linux library of the same release to check it against.
#
# A release's headers and libraries: the host's libwireshark-dev for its own
# release; for another, that suite's packages unpacked below
# OAIHDR_WINDOWS_WIRESHARK_DEV/<suite> (scripts/build-windows.sh does it,
# scripts/lib/wireshark-dev.sh). A release without a suite of its own (3.2)
# is compiled with the host's headers and its imports checked against the
# oldest suite's libraries, the nearest real release.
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
file(STRINGS ${OAIHDR_WIRESHARK_HEADER_DIR}/ws_version.h _ws_host_version REGEX "WIRESHARK_VERSION_M")
string(REGEX REPLACE ".*MAJOR ([0-9]+).*MINOR ([0-9]+).*" "\\1.\\2" OAIHDR_HOST_WIRESHARK_RELEASE "${_ws_host_version}")
set(OAIHDR_WINDOWS_WIRESHARK_DEV ${CMAKE_CURRENT_LIST_DIR}/../out/wireshark-dev CACHE PATH
  "Folder with each Debian suite's Wireshark packages unpacked, <suite>/usr/...")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wireshark-releases _ws_suites REGEX "^[a-z]")

# The suite that carries a release ("" for none), and the oldest suite.
function(_ws_suite_of release out)
  set(found "")
  foreach(line IN LISTS _ws_suites)
    string(REGEX MATCHALL "[^ \t]+" pair "${line}")
    list(GET pair 0 suite)
    list(GET pair 1 suite_release)
    if(suite_release VERSION_EQUAL release)
      set(found ${suite})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
list(GET _ws_suites 0 _ws_oldest_suite)
string(REGEX MATCH "^[a-z]+" _ws_oldest_suite "${_ws_oldest_suite}")

# Where a release's headers (HEADERS) or libraries (LIBRARIES) come from: the
# unpacked packages' root, or "" for the host's own.
function(_ws_release_root release what out)
  _ws_suite_of(${release} suite)
  set(root "")
  if(release VERSION_EQUAL OAIHDR_HOST_WIRESHARK_RELEASE)
    set(root "")
  elseif(suite)
    set(root ${OAIHDR_WINDOWS_WIRESHARK_DEV}/${suite})
  elseif(what STREQUAL "LIBRARIES")
    set(root ${OAIHDR_WINDOWS_WIRESHARK_DEV}/${_ws_oldest_suite})
  endif()
  if(root AND NOT EXISTS ${root}/.unpacked)
    message(FATAL_ERROR "Wireshark's packages for ${release} are not unpacked in ${root}: scripts/build-windows.sh does it")
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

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
  _ws_release_root(${release} HEADERS headers_root)
  _ws_release_root(${release} LIBRARIES libraries_root)
  if(libraries_root)
    file(GLOB libraries_dir ${libraries_root}/usr/lib/*/libwireshark.so)
  else()
    file(GLOB libraries_dir /usr/lib/*/libwireshark.so)
  endif()
  get_filename_component(libraries_dir "${libraries_dir}" DIRECTORY)
  # wmem moved from libwireshark.dll to libwsutil.dll in 3.6.
  if(release VERSION_LESS 3.6)
    _ws_import_library(${dir}/libwireshark.a libwireshark.dll ${release}
      ${_ws_windows_dir}/libwireshark.def ${_ws_windows_dir}/libwsutil.def)
    set(libs ${dir}/libwireshark.a)
    set(dlls libwireshark.dll)
    set(checks "${dir}/libwireshark.a.def|${libraries_dir}/libwireshark.so")
  else()
    _ws_import_library(${dir}/libwireshark.a libwireshark.dll ${release} ${_ws_windows_dir}/libwireshark.def)
    _ws_import_library(${dir}/libwsutil.a libwsutil.dll ${release} ${_ws_windows_dir}/libwsutil.def)
    set(libs ${dir}/libwireshark.a ${dir}/libwsutil.a)
    set(dlls libwireshark.dll libwsutil.dll)
    set(checks "${dir}/libwireshark.a.def|${libraries_dir}/libwireshark.so"
               "${dir}/libwsutil.a.def|${libraries_dir}/libwsutil.so")
  endif()
  add_custom_target(${target}_implibs DEPENDS ${libs})

  add_library(${target} INTERFACE)
  target_compile_definitions(${target} INTERFACE
    OAIHDR_WIRESHARK_MAJOR=${major} OAIHDR_WIRESHARK_MINOR=${minor})
  if(headers_root)
    target_include_directories(${target} SYSTEM INTERFACE
      ${_ws_glibconfig_dir} ${headers_root}/usr/include/wireshark ${OAIHDR_GLIB_HEADER_DIR})
    target_link_libraries(${target} INTERFACE ${libs})
  else()
    target_link_libraries(${target} INTERFACE oaihdr_wireshark_headers ${libs})
  endif()
  target_link_options(${target} INTERFACE -static -static-libgcc -static-libstdc++)
  add_dependencies(${target} ${target}_implibs)
  set_target_properties(${target} PROPERTIES OAIHDR_IMPORTED_DLLS "${dlls}" OAIHDR_IMPORT_CHECKS "${checks}")
endfunction()
