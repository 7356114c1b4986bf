// SPDX-License-Identifier: BSD-3-Clause
// The sniffer boards that capbridge finds, by their libpcap device names, and
// (Windows) their protocol bindings switched off for a capture.
#ifndef CAPEXTCAP_BOARD_DISCOVERY_H
#define CAPEXTCAP_BOARD_DISCOVERY_H

#include <string>
#include <vector>

#include "capbridge.h"

namespace capextcap {

std::vector<std::string> DiscoverBoards();

// Switches the board's bindings off for its lifetime; the destructor turns
// on again exactly those that were on.
class BindingsOff {
public:
    explicit BindingsOff(const std::string& board);
    ~BindingsOff();
    BindingsOff(const BindingsOff&) = delete;
    BindingsOff& operator=(const BindingsOff&) = delete;
    bool ok() const { return off_; }

private:
    InterfaceEntry* entries_ = nullptr;
    int32_t count_ = 0;
    const InterfaceEntry* board_ = nullptr;
    bool off_ = false;
};

}  // namespace capextcap

#endif
