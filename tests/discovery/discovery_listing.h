// SPDX-License-Identifier: BSD-3-Clause
// One discovery call's result as a test looks at it, and the release of what
// the call handed out.
#ifndef CAPBRIDGE_TEST_DISCOVERY_LISTING_H
#define CAPBRIDGE_TEST_DISCOVERY_LISTING_H

#include <cstdlib>
#include <string>
#include <vector>

#include "capbridge.h"
#include "interface_registry.h"

struct Listing {
    std::vector<InterfaceEntry> entries;
    int32_t count = -1;
    bool null = true;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : entries) names.emplace_back(entry.name);
        return names;
    }
    const InterfaceEntry* Find(const std::string& name) const {
        for (const auto& entry : entries)
            if (name == entry.name) return &entry;
        return nullptr;
    }
};

inline Listing List(InterfaceEntry* (*discover)(int32_t*), int32_t initialCount = 77) {
    Listing listing;
    listing.count = initialCount;
    InterfaceEntry* array = discover(&listing.count);
    listing.null = array == nullptr;
    if (array) listing.entries.assign(array, array + listing.count);
    std::free(array);
    return listing;
}

// Frees the name copies that a first discovery handed out; the registry's own
// strings stay.
inline void FreeNewNames(const Listing& listing) {
    for (const auto& entry : listing.entries) {
        capbridge::InterfaceRecord* record = capbridge::FindInterfaceRecord(&entry);
        if (record && record->name != entry.name) std::free(entry.name);
    }
}

#endif
