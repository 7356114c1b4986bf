// SPDX-License-Identifier: BSD-3-Clause
// The three walks over the protocol bindings to one adapter. A binding path
// belongs to the adapter when the last element of its token (the text after
// its last '>', or the whole token) equals the device instance ID; with a
// null ID no path does. Every walk returns 1.
#ifndef CAPBRIDGE_NETCFG_BINDING_WALKS_H
#define CAPBRIDGE_NETCFG_BINDING_WALKS_H

#include <cstdint>

#include "listlock/listlock.h"
#include "netcfg/binding_store.h"

namespace capbridge {

constexpr const char* kIPv6ComponentId = "ms_tcpip6";

// Disables every matching path and commits each change. With a recording
// list, appends a heap copy of the component ID for every matching path that
// was enabled. skipIPv6 == 1 passes over the IPv6 component.
int32_t DisableBindingsToDevice(BindingStore& store, const char* deviceInstanceId,
                                ListHandle recording, int32_t skipIPv6);

// Enables and commits every matching path, of every component when `recorded`
// is null, else only of the components whose IDs it holds.
int32_t RestoreBindingsToDevice(BindingStore& store, const char* deviceInstanceId,
                                ListHandle recorded);

// Appends a heap copy of the component ID for every matching path that is
// enabled; changes nothing.
int32_t CollectBindingsToDevice(BindingStore& store, const char* deviceInstanceId,
                                ListHandle list);

}  // namespace capbridge

#endif
