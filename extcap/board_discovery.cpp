// SPDX-License-Identifier: BSD-3-Clause
#include "board_discovery.h"

#include <cstdlib>

#include "board_names.h"
#include "capbridge.h"

namespace capextcap {
namespace {

class CapbridgeAccess {
public:
    // Ties the library's set-up and tear-down to a scope, so that every return path tears it down
    // once; copying is deleted because a copy would tear it down again.
    CapbridgeAccess() { InitializePCAPAccess(); }
    ~CapbridgeAccess() { DestroyPCAPAccess(); }
    CapbridgeAccess(const CapbridgeAccess&) = delete;
    CapbridgeAccess& operator=(const CapbridgeAccess&) = delete;
};

// The first listing after the initialisation registers every device, so
// each entry's name is a copy of the host's.
void FreeEntries(InterfaceEntry* entries, int32_t count) {
    // The names go first, since the pointers to them are stored in the array. A null array skips
    // the loop, and free ignores null.
    for (int32_t i = 0; entries && i < count; ++i) std::free(entries[i].name);
    std::free(entries);
}

}  // namespace

std::vector<std::string> DiscoverBoards() {
    // Declared first, so it is destroyed last: the listing is made and released while the library
    // is still initialised.
    CapbridgeAccess access;
    int32_t count = 0;
    InterfaceEntry* entries = GetListOfQAVRNDISDevices(&count);
    std::vector<std::string> names;
    // Copies the names into strings that outlive FreeEntries; entries without a name are left out.
    for (int32_t i = 0; entries && i < count; ++i)
        if (entries[i].name) names.emplace_back(entries[i].name);
    FreeEntries(entries, count);
    return names;
}

std::optional<std::string> FindBoard(const std::string& interfaceValue, std::string& error) {
    const auto device = DeviceOfValue(interfaceValue);
    if (!device) {
        error = "\"" + interfaceValue + "\" is not an interface of this program";
        return std::nullopt;
    }
    // Lists the boards afresh on each call, so a well-formed value whose board is absent is
    // refused too.
    for (const auto& found : DiscoverBoards())
        if (found == *device) return device;
    error = "no sniffer board " + *device + " is present";
    return std::nullopt;
}

}  // namespace capextcap
