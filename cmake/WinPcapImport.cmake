# SPDX-License-Identifier: BSD-3-Clause
# libpcap for Windows builds: the WinPcap-compatible wpcap.dll, linked through
# an import library made at build time from wpcap.def beside this file, and
# libpcap's public headers from the build machine (Debian's libpcap-dev),
# copied into the build tree so that no other host header leaks in.
#
# Defines the target capbridge_pcap.
include_guard(GLOBAL)

find_path(CAPBRIDGE_PCAP_HEADER_DIR pcap/pcap.h
  PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT CAPBRIDGE_PCAP_HEADER_DIR)
  message(FATAL_ERROR "libpcap's headers (pcap/pcap.h) not found: install libpcap-dev")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ImportLibrary.cmake)

set(_wpcap_dir ${CMAKE_CURRENT_BINARY_DIR}/wpcap)
file(MAKE_DIRECTORY ${_wpcap_dir}/include)
file(COPY ${CAPBRIDGE_PCAP_HEADER_DIR}/pcap.h ${CAPBRIDGE_PCAP_HEADER_DIR}/pcap
  DESTINATION ${_wpcap_dir}/include)

set(_wpcap_implib ${_wpcap_dir}/libwpcap.a)
capbridge_import_library(${_wpcap_implib} wpcap.dll ${CMAKE_CURRENT_LIST_DIR}/wpcap.def)
add_custom_target(capbridge_wpcap_implib DEPENDS ${_wpcap_implib})

add_library(capbridge_wpcap STATIC IMPORTED GLOBAL)
set_target_properties(capbridge_wpcap PROPERTIES IMPORTED_LOCATION ${_wpcap_implib})
add_dependencies(capbridge_wpcap capbridge_wpcap_implib)

add_library(capbridge_pcap INTERFACE)
target_include_directories(capbridge_pcap SYSTEM INTERFACE ${_wpcap_dir}/include)
# Calls go straight through the import table.
target_compile_definitions(capbridge_pcap INTERFACE PCAP_DLL)
target_link_libraries(capbridge_pcap INTERFACE capbridge_wpcap)
