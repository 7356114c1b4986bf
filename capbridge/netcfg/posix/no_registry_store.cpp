// SPDX-License-Identifier: BSD-3-Clause
// Off Windows there is no registry: every key is missing.
#include "netcfg/registry_store.h"

namespace capbridge {
namespace {

class NoRegistryStore final : public RegistryStore {
public:
    RegistryResult OpenKey(RegistryKey, const char*, RegistryKey*) override {
        return kRegistryNotFound;
    }
    RegistryResult QueryKey(RegistryKey, RegistryKeyInfo*) override { return kRegistryNotFound; }
    RegistryResult EnumKeyName(RegistryKey, std::uint32_t, char*, std::uint32_t*) override {
        return kRegistryNoMoreItems;
    }
    RegistryResult EnumValue(RegistryKey, std::uint32_t, char*, std::uint32_t*, std::uint32_t*,
                             std::uint8_t*, std::uint32_t*) override {
        return kRegistryNoMoreItems;
    }
    RegistryResult CloseKey(RegistryKey) override { return kRegistryNotFound; }
};

}  // namespace

RegistryStore& DefaultRegistryStore() {
    static NoRegistryStore store;  // stateless, so safe to share across threads
    return store;
}

}  // namespace capbridge
