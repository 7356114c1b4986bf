// SPDX-License-Identifier: BSD-3-Clause
// The sniffer boards that capbridge finds, by their libpcap device names, and
// the names a user knows them by.
#ifndef CAPEXTCAP_BOARD_DISCOVERY_H
#define CAPEXTCAP_BOARD_DISCOVERY_H

#include <optional>
#include <string>
#include <vector>

namespace capextcap {

std::vector<std::string> DiscoverBoards();

// The present board that an interface value names; none with the reason.
std::optional<std::string> FindBoard(const std::string& interfaceValue, std::string& error);

// The adapter's connection name ("Ethernet 3") that Windows shows for the
// device \Device\NPF_{GUID}, in UTF-8; none where the system keeps none
// (elsewhere than on Windows the device name is what users know).
std::optional<std::string> ConnectionName(const std::string& device);

}  // namespace capextcap

#endif
