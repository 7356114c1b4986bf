// SPDX-License-Identifier: BSD-3-Clause
// Finds an adapter's device instance ID in the registry from its GUID.
#ifndef CAPBRIDGE_NETCFG_ADAPTER_LOOKUP_H
#define CAPBRIDGE_NETCFG_ADAPTER_LOOKUP_H

#include <string>

#include "netcfg/registry_store.h"

namespace capbridge {

// The part of a libpcap device name from its first '{' to its end; null for a
// name without '{' and for a null name.
const char* AdapterGuidText(const char* deviceName);

// The decimal digits of the current control-set number, without leading
// zeros; empty when no number was found.
std::string GetCurrentControlSet(RegistryStore& registry);

// The lookup's three outcomes. An ID that was found may itself be empty, so
// the outcome, not the text, tells them apart.
struct DeviceInstanceId {
    enum class Outcome {
        kNotFound,      // no GUID text, class key unreadable, or no subkey matched
        kNoControlSet,  // no current control set, or one of more than three digits
        kFound,
    };
    Outcome outcome = Outcome::kNotFound;
    std::string text;  // the ID when found, else empty

    // What the binding walks compare paths against: null when not found, the
    // empty text without a control set, else the ID.
    const char* Text() const { return outcome == Outcome::kNotFound ? nullptr : text.c_str(); }
};

// Reads only through `registry` and keeps nothing between calls.
DeviceInstanceId GetDeviceInstanceId(RegistryStore& registry, const char* adapterGuidText);

}  // namespace capbridge

#endif
