// The sniffer boards that capbridge finds, by their libpcap device names.
#ifndef CAPEXTCAP_BOARD_DISCOVERY_H
#define CAPEXTCAP_BOARD_DISCOVERY_H

#include <string>
#include <vector>

namespace capextcap {

std::vector<std::string> DiscoverBoards();

}  // namespace capextcap

#endif
