# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows builds of the plug-in, one oaihdr.dll for each wanted Wireshark
# release of scripts/lib/wireshark-releases that has one, each in
# <major.minor>/epan/ as in Wireshark's plug-in folder, each compiled against
# the Debian headers its row names, cmake/WiresharkImport.cmake. Target
# oaihdr_windows builds and checks them all.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/WiresharkImport.cmake)
enable_language(RC)

wireshark_releases(_oaihdr_windows_releases WINDOWS)
set(OAIHDR_WINDOWS_RELEASES ${_oaihdr_windows_releases} CACHE STRING
  "Wireshark releases (major.minor) for which oaihdr.dll is built")
set(OAIHDR_WINDOWS_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR} CACHE PATH
  "Folder below which each release's <major.minor>/epan/oaihdr.dll lands")
set(_oaihdr_dll_check ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/dll_check.sh)
set(_oaihdr_import_check ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/import_def_check.sh)

add_custom_target(oaihdr_windows)
foreach(release IN LISTS OAIHDR_WINDOWS_RELEASES)
  string(REPLACE "." "_" id ${release})
  oaihdr_wireshark_windows(oaihdr_wireshark_${id} ${release})
  add_library(oaihdr_${id} MODULE ${OAIHDR_SOURCES} oaihdr.rc)
  target_link_libraries(oaihdr_${id} PRIVATE oaihdr_wireshark_${id} oaihdr_format capbridge_version)
  target_compile_options(oaihdr_${id} PRIVATE -Wall -Wextra)
  set_target_properties(oaihdr_${id} PROPERTIES
    PREFIX ""
    OUTPUT_NAME oaihdr
    LIBRARY_OUTPUT_DIRECTORY ${OAIHDR_WINDOWS_OUTPUT_DIR}/${release}/epan)

  # PE32+ x86-64, the names the release's loader looks up exported, imports
  # only the release's Wireshark DLLs and Windows' own; and every name
  # imported is exported by the Linux library of the same release.
  get_target_property(dlls oaihdr_wireshark_${id} OAIHDR_IMPORTED_DLLS)
  get_target_property(exports oaihdr_wireshark_${id} OAIHDR_LOADER_EXPORTS)
  set(check ${CMAKE_COMMAND} -E env EXPORTS_RELEASE=${release} ${_oaihdr_dll_check} ${CMAKE_OBJDUMP}
    $<TARGET_FILE:oaihdr_${id}> ${CMAKE_CURRENT_LIST_DIR}/exports.map pei-x86-64 ${exports} ${dlls})
  set_target_properties(oaihdr_${id} PROPERTIES OAIHDR_DLL_CHECK "${check}")
  set(import_checks)
  get_target_property(imports oaihdr_wireshark_${id} OAIHDR_IMPORT_CHECKS)
  foreach(pair IN LISTS imports)
    string(REPLACE "|" ";" pair "${pair}")
    list(APPEND import_checks COMMAND ${_oaihdr_import_check} ${pair})
  endforeach()
  add_custom_target(oaihdr_${id}_check COMMAND ${check} ${import_checks} VERBATIM)
  add_dependencies(oaihdr_${id}_check oaihdr_${id})
  add_dependencies(oaihdr_windows oaihdr_${id}_check)
endforeach()
