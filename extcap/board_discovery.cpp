#include "board_discovery.h"

#include <cstdlib>
#include <memory>

#include "capbridge.h"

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

}  // namespace

std::vector<std::string> DiscoverBoards() {
    CapbridgeAccess access;
    int32_t count = 0;
    std::unique_ptr<InterfaceEntry, FreeDeleter> entries(GetListOfQAVRNDISDevices(&count));
    std::vector<std::string> names;
    for (int32_t i = 0; entries && i < count; ++i) {
        // The first listing after the initialisation registers every device,
        // so each name is a copy of the host's.
        std::unique_ptr<char, FreeDeleter> name(entries.get()[i].name);
        if (name) names.emplace_back(name.get());
    }
    return names;
}

}  // namespace capextcap
