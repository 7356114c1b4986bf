// SPDX-License-Identifier: BSD-3-Clause
// The process-wide registry of every interface reported to the host.
#ifndef CAPBRIDGE_INTERFACE_REGISTRY_H
#define CAPBRIDGE_INTERFACE_REGISTRY_H

#include <cstdint>

#include "interface_record.h"

namespace capbridge {

// The registry lock guards the list and the next interface ID; it is
// re-entrant and null before the first initialisation.
LockHandle RegistryLock();
ListHandle RegistryList();

// Resolves an entry by its id alone, under the registry lock; null when no
// record bears the id, for a null entry, and before initialisation.
InterfaceRecord* FindInterfaceRecord(const InterfaceEntry* entry);

// Deletes every data item of the list under the registry lock.
void DiscardListData(ListHandle list);

// With the registry lock held: the record with the ID, or the one whose own
// name string is the very pointer given; null when none.
InterfaceRecord* FindRecordByIdLocked(int32_t id);
InterfaceRecord* FindRecordByNamePointerLocked(const char* name);

// With the registry lock held: the first record for which match(record) is true.
template <typename Match>
InterfaceRecord* FindRecordLocked(Match match) {
    for (ListWalk walk(RegistryList()); walk.HasNext(); walk.Next()) {
        auto* record = static_cast<InterfaceRecord*>(walk.Data());
        if (record && match(*record)) return record;
    }
    return nullptr;
}

// With the registry lock held: registers a new record for the device name and
// gives it the next interface ID. Null when it cannot be allocated, and then
// no ID is used up.
InterfaceRecord* RegisterInterfaceLocked(const char* deviceName);

// The allocator of record blocks (calloc); tests swap it to make an allocation fail.
using BlockAllocator = void* (*)(size_t count, size_t size);
BlockAllocator SetRecordAllocator(BlockAllocator allocator);

}  // namespace capbridge

#endif
