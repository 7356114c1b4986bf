# SPDX-License-Identifier: BSD-3-Clause
# The packages' machine-readable copyright files (Debian's copyright format
# 1.0), made from scripts/lib/licences and LICENSES/.
#   capbridge_copyright(OUTPUT FILE PACKAGE NAME CONTACT TEXT [WHOLE_TREE])
# WHOLE_TREE: the package holds GPL parts (the plug-in); its file lists every
# part of the tree with its licence. Without it the package holds only
# BSD-3-Clause parts, and says so.
include_guard(GLOBAL)

# Debian's short names of the licences, by SPDX identifier.
set(_copyright_debian_BSD-3-Clause BSD-3-clause)
set(_copyright_debian_GPL-2.0-or-later GPL-2+)
set(_copyright_holder "2026 capbridge maintainers")

function(_copyright_licence_text spdx out)
  if(spdx STREQUAL "GPL-2.0-or-later")
    # Debian points at its own copy of the GPL instead of repeating it.
    set(text " This program is free software; you can redistribute it and/or modify it
 under the terms of the GNU General Public License as published by the Free
 Software Foundation; either version 2 of the License, or (at your option)
 any later version.
 .
 This program is distributed in the hope that it will be useful, but WITHOUT
 ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or
 FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License for
 more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 2 can be found in \"/usr/share/common-licenses/GPL-2\".\n")
  else()
    # The text without its copyright line, which the stanzas give.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSES/${spdx}.txt text)
    string(REGEX REPLACE "^Copyright[^\n]*\n\n" "" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    string(REPLACE "\n \n" "\n .\n" text "${text}")
    string(APPEND text "\n")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(capbridge_copyright)
  cmake_parse_arguments(arg "WHOLE_TREE" "OUTPUT;PACKAGE;CONTACT" "" ${ARGN})
  file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/lib/licences rules REGEX "^[^# ]")
  # The rules' first match wins; in this format the last matching stanza does.
  list(REVERSE rules)
  set(stanzas "")
  set(used "")
  foreach(rule IN LISTS rules)
    string(REGEX REPLACE "[ \t]+" ";" rule "${rule}")
    list(GET rule 0 path)
    list(GET rule 1 spdx)
    if(NOT arg_WHOLE_TREE AND NOT path STREQUAL "*")
      continue()
    endif()
    if(NOT path STREQUAL "*")
      set(path "${path}*")
    endif()
    string(APPEND stanzas "\nFiles: ${path}\nCopyright: ${_copyright_holder}\nLicense: ${_copyright_debian_${spdx}}\n")
    list(APPEND used ${spdx})
  endforeach()
  if(arg_WHOLE_TREE)
    set(comment "The parts of the capbridge source tree and their licences.")
  else()
    set(comment "${arg_PACKAGE} is built from BSD-3-Clause parts of capbridge only; the
 GPL-2.0-or-later parts (the Wireshark plug-in) are in wireshark-plugin-oaihdr.")
  endif()
  set(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: capbridge
Upstream-Contact: ${arg_CONTACT}
Comment: ${comment}
${stanzas}")
  list(REMOVE_DUPLICATES used)
  list(SORT used)
  foreach(spdx IN LISTS used)
    _copyright_licence_text(${spdx} licence)
    string(APPEND text "\nLicense: ${_copyright_debian_${spdx}}\n${licence}")
  endforeach()
  file(WRITE ${arg_OUTPUT} "${text}")
endfunction()
