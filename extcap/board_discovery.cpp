// SPDX-License-Identifier: BSD-3-Clause
#include "board_discovery.h"

#include <cstdlib>
#include <memory>

namespace capextcap {
namespace {

class CapbridgeAccess {
public:
    CapbridgeAccess() { InitializePCAPAccess(); }
    ~CapbridgeAccess() { DestroyPCAPAccess(); }
    CapbridgeAccess(const CapbridgeAccess&) = delete;
    CapbridgeAccess& operator=(const CapbridgeAccess&) = delete;
};

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// The first listing after the initialisation registers every device, so
// each entry's name is a copy of the host's.
void FreeEntries(InterfaceEntry* entries, int32_t count) {
    for (int32_t i = 0; entries && i < count; ++i) std::free(entries[i].name);
    std::free(entries);
}

}  // namespace

std::vector<std::string> DiscoverBoards() {
    CapbridgeAccess access;
    int32_t count = 0;
    InterfaceEntry* entries = GetListOfQAVRNDISDevices(&count);
    std::vector<std::string> names;
    for (int32_t i = 0; entries && i < count; ++i)
        if (entries[i].name) names.emplace_back(entries[i].name);
    FreeEntries(entries, count);
    return names;
}

BindingsOff::BindingsOff(const std::string& board) {
    InitializePCAPAccess();
    entries_ = GetListOfQAVRNDISDevices(&count_);
    for (int32_t i = 0; entries_ && i < count_; ++i)
        if (entries_[i].name && board == entries_[i].name) board_ = &entries_[i];
    off_ = board_ && DisableAllServicesOnInterface(board_) == 1;
}

BindingsOff::~BindingsOff() {
    if (off_) RestoreAllServicesOnInterface(board_);
    FreeEntries(entries_, count_);
    DestroyPCAPAccess();
}

}  // namespace capextcap
