# SPDX-License-Identifier: BSD-3-Clause
# Debian packages of everything shipped, made by CPack from the install
# components: `scripts/package.sh` configures with the prefix /usr and runs it.
# Each component is one package; versions come from project(VERSION).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME capbridge)
# Another version only for packages of the same sources made to test an
# upgrade to these (scripts/package.sh).
set(CAPBRIDGE_PACKAGE_VERSION "" CACHE STRING "The packages' version, if not the project's")
if(CAPBRIDGE_PACKAGE_VERSION)
  set(_pkg_version ${CAPBRIDGE_PACKAGE_VERSION})
else()
  set(_pkg_version ${PROJECT_VERSION})
endif()
set(CPACK_PACKAGE_VERSION ${_pkg_version})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CAPBRIDGE_PACKAGE_MAINTAINER
  "capbridge maintainers <maintainers@users.noreply.c-seed-d6f1d930.example>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CAPBRIDGE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs of the other packages link the library of libcapbridge0, built here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/capbridge)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package's description starts with its own synopsis; without this CPack
# would put the project's DESCRIPTION in front of every one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENTS_ALL runtime development oaihdr extcap examples)

set(_pkg_dir ${PROJECT_SOURCE_DIR}/cmake/packaging)
include(${_pkg_dir}/copyright.cmake)

# libcapbridge0: the runtime library alone, SONAME in the name.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libcapbridge${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"bridge from Orvanta radio sniffer boards to libpcap (runtime)
capbridge finds the Orvanta IEEE 802.15.4 and Bluetooth LE sniffer boards
(USB RNDIS network adapters) and TAP adapters among libpcap's devices,
captures their frames into a host's callback, injects 802.15.4 and IPv6
frames with fresh checksums, and writes 802.15.4 capture files, through
twenty flat C functions.
.
This package holds the shared library.")

# libcapbridge-dev: what a host is built with.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcapbridge-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libcapbridge${PROJECT_VERSION_MAJOR} (= ${_pkg_version}), libpcap0.8-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"bridge from Orvanta radio sniffer boards to libpcap (development files)
capbridge finds the Orvanta IEEE 802.15.4 and Bluetooth LE sniffer boards
among libpcap's devices, captures and injects their frames and writes
802.15.4 capture files, through twenty flat C functions.
.
This package holds the C header, the link to the shared library, the
pkg-config file (capbridge) and the CMake package (find_package(capbridge)).")

# wireshark-plugin-oaihdr: the plug-in runs only in the release it was built for.
if(TARGET oaihdr)
  get_target_property(_ws_release oaihdr_wireshark OAIHDR_WIRESHARK_RELEASE)
  string(REPLACE "." ";" _ws_parts "${_ws_release}")
  list(GET _ws_parts 0 _ws_major)
  list(GET _ws_parts 1 _ws_minor)
  math(EXPR _ws_next_minor "${_ws_minor} + 1")
  # The package of the libwireshark linked (libwireshark16 in Debian 12,
  # libwireshark18 in Debian 13), found from the library's real file.
  get_target_property(_ws_libraries PkgConfig::WIRESHARK INTERFACE_LINK_LIBRARIES)
  list(FILTER _ws_libraries INCLUDE REGEX "/libwireshark\\.so$")
  set(_ws_package "")
  if(_ws_libraries)
    file(REAL_PATH "${_ws_libraries}" _ws_library)
    execute_process(COMMAND dpkg-query -S "${_ws_library}" OUTPUT_VARIABLE _ws_owner ERROR_QUIET)
    string(REGEX MATCH "^[^:]+" _ws_package "${_ws_owner}")
  endif()
  set(CPACK_DEBIAN_OAIHDR_PACKAGE_NAME wireshark-plugin-oaihdr)
  set(CPACK_DEBIAN_OAIHDR_PACKAGE_SECTION net)
  if(_ws_package)
    set(CPACK_DEBIAN_OAIHDR_PACKAGE_DEPENDS
      "${_ws_package} (>= ${_ws_major}.${_ws_minor}), ${_ws_package} (<< ${_ws_major}.${_ws_next_minor})")
  else()
    message(WARNING "packaging: no Debian package owns the libwireshark of pkg-config wireshark "
      "(${_ws_libraries}): the plug-in's package would not be bound to Wireshark ${_ws_release}")
  endif()
  set(CPACK_COMPONENT_OAIHDR_DESCRIPTION
"Wireshark dissector of the Orvanta sniffer boards' adapter header
The oaihdr plug-in decodes the adapter header (Orvanta Adapter
Information) that the Orvanta IEEE 802.15.4 and Bluetooth LE sniffer
boards put in front of each radio frame in Ethernet frames of EtherType
0xFFF1: channel, link quality, sniffer time, PHY mode and band, RSSI,
counters, CRC and decryption status. It hands the radio frame on to
Wireshark's 802.15.4 or Bluetooth LE dissector.
.
Built for Wireshark ${_ws_release}.")
endif()

# capbridge-extcap: the boards in Wireshark's interface list.
set(CPACK_DEBIAN_EXTCAP_PACKAGE_NAME capbridge-extcap)
set(CPACK_DEBIAN_EXTCAP_PACKAGE_SECTION net)
set(CPACK_DEBIAN_EXTCAP_PACKAGE_DEPENDS "wireshark-common")
set(CPACK_COMPONENT_EXTCAP_DEPENDS runtime)
set(CPACK_DEBIAN_EXTCAP_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/extcap/postinst
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/extcap/postrm)
set(CPACK_COMPONENT_EXTCAP_DESCRIPTION
"Orvanta sniffer boards as capture interfaces in Wireshark
capbridge-extcap is a Wireshark extcap program: each Orvanta IEEE 802.15.4
or Bluetooth LE sniffer board that capbridge finds shows up in Wireshark's
and tshark's interface list. It captures either the boards' Ethernet frames
as they are (decoded by the oaihdr plug-in) or the radio frames alone, as
IEEE 802.15.4 TAP and Bluetooth LE link-layer records that stock Wireshark
decodes.
.
Where dumpcap is set up for members of the wireshark group, the program
gets the same rights at install.")

# capbridge-examples: the example host and the simulated board.
set(CPACK_DEBIAN_EXAMPLES_PACKAGE_NAME capbridge-examples)
set(CPACK_DEBIAN_EXAMPLES_PACKAGE_SECTION net)
set(CPACK_COMPONENT_EXAMPLES_DEPENDS runtime)
set(CPACK_DEBIAN_EXAMPLES_PACKAGE_DEPENDS "iproute2")
set(CPACK_COMPONENT_EXAMPLES_DESCRIPTION
"example host and simulated sniffer board for capbridge
capbridge-host captures an Orvanta sniffer board through capbridge, forwards
its frames to a TAP adapter and writes the 802.15.4 frames into a capture
file. capbridge-board-simulator plays a board's frames into a Linux tap
device, and capbridge-tap-peer holds a tap device's far end, so the whole
road of a frame can be tried without a board. capbridge-simulated-board
plays a simulated board in a network namespace of its own, for Wireshark.")

# python3-capbridge: the ctypes module where Debian's Python finds it. It
# loads libcapbridge.so.0 by its soname, so it needs the runtime package, and
# byte-compiles in postinst and cleans in prerm as dh_python3's packages do.
list(APPEND CPACK_COMPONENTS_ALL python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-capbridge)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/python/postinst
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/python/prerm)
configure_file(${_pkg_dir}/python.postinst ${CMAKE_CURRENT_BINARY_DIR}/packaging/python/postinst COPYONLY)
configure_file(${_pkg_dir}/python.prerm ${CMAKE_CURRENT_BINARY_DIR}/packaging/python/prerm COPYONLY)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
"Orvanta radio sniffer boards from Python (capbridge)
The capbridge module gives Python programs the capbridge library's
functions through ctypes: the Orvanta IEEE 802.15.4 and Bluetooth LE
sniffer boards and TAP adapters listed, captures as iterators of frames on
a thread of their own, frames sent with fresh checksums, and 802.15.4
capture files.")

set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Every package carries its copyright file and its changelog, made from NEWS.md.
foreach(_component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${_component} _upper)
  if(DEFINED CPACK_DEBIAN_${_upper}_PACKAGE_NAME)
    set(_name ${CPACK_DEBIAN_${_upper}_PACKAGE_NAME})
    set(_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_name})
    set(_files ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_name})
    capbridge_news_changelog(${_name} "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" ${_files}/changelog)
    if(_component STREQUAL "oaihdr")
      set(_whole_tree WHOLE_TREE)
    else()
      set(_whole_tree "")
    endif()
    capbridge_copyright(OUTPUT ${_files}/copyright PACKAGE ${_name}
      CONTACT "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" ${_whole_tree})
    add_custom_command(OUTPUT ${_files}/changelog.gz
      COMMAND gzip -9nf -k changelog
      WORKING_DIRECTORY ${_files}
      DEPENDS ${_files}/changelog)
    add_custom_target(packaging_changelog_${_component} ALL DEPENDS ${_files}/changelog.gz)
    install(FILES ${_files}/copyright ${_files}/changelog.gz
      DESTINATION ${_doc} COMPONENT ${_component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

# The symbols file lists the twenty exports of the linker's version script.
file(STRINGS ${PROJECT_SOURCE_DIR}/capbridge/exports.map _exports REGEX "^ +[A-Za-z_0-9]+;$")
set(_symbols "libcapbridge.so.${PROJECT_VERSION_MAJOR} libcapbridge${PROJECT_VERSION_MAJOR} #MINVER#\n")
string(APPEND _symbols "* Build-Depends-Package: libcapbridge-dev\n")
foreach(_line IN LISTS _exports)
  string(STRIP "${_line}" _line)
  string(REPLACE ";" "" _symbol "${_line}")
  string(APPEND _symbols " ${_symbol}@Base ${_pkg_version}\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/runtime/symbols "${_symbols}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/runtime/shlibs
  "libcapbridge ${PROJECT_VERSION_MAJOR} libcapbridge${PROJECT_VERSION_MAJOR} (>= ${_pkg_version})\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/runtime/triggers "activate-noawait ldconfig\n")
# CPack writes a postinst and postrm that call ldconfig for every library
# below /usr/lib and has no switch to leave them out; the trigger does the
# work, so the calls only repeat it. The override says so to lintian.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/runtime/lintian-overrides
  "# CPack writes these calls; the package's ldconfig trigger does the work.\n"
  "maintscript-calls-ldconfig\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/runtime/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} COMPONENT runtime EXCLUDE_FROM_ALL)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/runtime/shlibs
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/runtime/symbols
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/runtime/triggers)

if(NOT CAPBRIDGE_EXTCAP_INSTALL_DIR)
  set(CAPBRIDGE_EXTCAP_INSTALL_DIR /usr/${CMAKE_INSTALL_LIBDIR}/wireshark/extcap)
endif()
set(CAPBRIDGE_EXTCAP_PATH ${CAPBRIDGE_EXTCAP_INSTALL_DIR}/capbridge-extcap)
configure_file(${_pkg_dir}/extcap.postinst.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/extcap/postinst @ONLY)
configure_file(${_pkg_dir}/extcap.postrm.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/extcap/postrm @ONLY)

include(CPack)
