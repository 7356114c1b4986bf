// SPDX-License-Identifier: BSD-3-Clause
#include <atomic>

#include "netcfg/binding_store.h"
#include "netcfg/registry_store.h"

namespace capbridge {
namespace {

// Null means the platform's own store.
std::atomic<RegistryStore*> g_registryOverride{nullptr};
// Separate from the registry pointer, so replacing one store leaves the other in place.
std::atomic<BindingStore*> g_bindingOverride{nullptr};

}  // namespace

RegistryStore& ActiveRegistryStore() {
    RegistryStore* store = g_registryOverride.load();
    // The platform's store is asked for only when no override is set.
    return store ? *store : DefaultRegistryStore();
}

BindingStore& ActiveBindingStore() {
    BindingStore* store = g_bindingOverride.load();
    return store ? *store : DefaultBindingStore();
}

// The exchange installs the new store and fetches the former one in a single atomic step. Only the
// address is kept, so the store must outlive this scope.
ScopedRegistryStoreOverride::ScopedRegistryStoreOverride(RegistryStore& store)
    : previous_(g_registryOverride.exchange(&store)) {}

ScopedRegistryStoreOverride::~ScopedRegistryStoreOverride() { g_registryOverride.store(previous_); }

ScopedBindingStoreOverride::ScopedBindingStoreOverride(BindingStore& store)
    : previous_(g_bindingOverride.exchange(&store)) {}

// A null previous_ brings the platform's store back; nested scopes must end in reverse order.
ScopedBindingStoreOverride::~ScopedBindingStoreOverride() { g_bindingOverride.store(previous_); }

}  // namespace capbridge
