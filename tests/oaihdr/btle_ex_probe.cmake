# SPDX-License-Identifier: BSD-3-Clause
# The dissector that stands where a real "btle_ex" would, and shows what it
# was handed. Built with the tests and with the plug-in alone (the release
# chroots).
add_library(btle_ex_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/btle_ex_probe.cpp)
target_link_libraries(btle_ex_probe PRIVATE oaihdr_wireshark)
target_include_directories(btle_ex_probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../oaihdr)
set_target_properties(btle_ex_probe PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
