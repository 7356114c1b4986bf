// SPDX-License-Identifier: BSD-3-Clause
#include "interface_registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "export_guard.h"

namespace capbridge {
namespace {

// Every captured frame and every per-interface call looks a record up, so the
// list is indexed: by ID (IDs are handed out from 0 without gaps) and by the
// record's own name pointer. The list stays the registry; the index only
// finds in one step what a walk of it would find.
struct RegistryIndex {
    std::vector<InterfaceRecord*> byId;
    std::unordered_map<const char*, InterfaceRecord*> byNamePointer;  // the record's own string
};

struct RegistryState {
    ListHandle list = nullptr;
    LockHandle lock = nullptr;
    RegistryIndex* index = nullptr;
    int32_t nextId = 0;
};

RegistryState g_registry;
std::atomic<BlockAllocator> g_recordAllocator{&std::calloc};

// Record names are handed out to the host and must stay readable after
// teardown, so they live for the whole process. Keeping them here, and the
// registries abandoned by a repeated initialisation, keeps them reachable.
struct ProcessKeep {
    std::mutex mutex;
    std::vector<char*> names;
    std::vector<RegistryState> abandoned;
};

ProcessKeep& Keep() {
    static ProcessKeep* keep = new ProcessKeep;  // never destroyed: outlives every caller
    return *keep;
}

char* KeepName(const char* name) {
    char* copy = strdup(name);
    if (!copy) return nullptr;
    ProcessKeep& keep = Keep();
    std::lock_guard<std::mutex> hold(keep.mutex);
    try {
        keep.names.push_back(copy);
    } catch (const std::bad_alloc&) {
        std::free(copy);
        return nullptr;
    }
    return copy;
}

void DestroyRecord(InterfaceRecord* record) {
    if (!record) return;
    if (record->savedBindings) {
        DiscardListData(record->savedBindings);
        LinkedListDestroy(record->savedBindings);
    }
    record->~InterfaceRecord();
}

}  // namespace

LockHandle RegistryLock() { return g_registry.lock; }
ListHandle RegistryList() { return g_registry.list; }

InterfaceRecord* FindInterfaceRecord(const InterfaceEntry* entry) {
    if (!entry || !g_registry.lock) return nullptr;
    const int32_t id = entry->id;
    LockGuard hold(g_registry.lock);
    return FindRecordByIdLocked(id);
}

InterfaceRecord* FindRecordByIdLocked(int32_t id) {
    if (!g_registry.index || id < 0) return nullptr;
    const std::vector<InterfaceRecord*>& byId = g_registry.index->byId;
    return static_cast<size_t>(id) < byId.size() ? byId[static_cast<size_t>(id)] : nullptr;
}

InterfaceRecord* FindRecordByNamePointerLocked(const char* name) {
    if (!g_registry.index) return nullptr;
    const auto& byNamePointer = g_registry.index->byNamePointer;
    const auto found = byNamePointer.find(name);
    return found == byNamePointer.end() ? nullptr : found->second;
}

void DiscardListData(ListHandle list) {
    LockGuard hold(g_registry.lock);
    for (ListWalk walk(list); walk.HasNext(); walk.Next()) walk.DeleteData();
}

InterfaceRecord* RegisterInterfaceLocked(const char* deviceName) {
    if (!g_registry.list || !g_registry.index) return nullptr;
    void* block = g_recordAllocator.load()(1, sizeof(InterfaceRecord));
    if (!block) return nullptr;
    char* name = KeepName(deviceName);
    if (!name) {
        std::free(block);
        return nullptr;
    }
    auto* record = new (block) InterfaceRecord();  // value-initialised: every field starts at zero
    record->name = name;
    record->id = g_registry.nextId;
    RegistryIndex& index = *g_registry.index;
    try {
        index.byId.push_back(record);
        try {
            index.byNamePointer.emplace(record->name, record);
        } catch (const std::bad_alloc&) {
            index.byId.pop_back();
            throw;
        }
    } catch (const std::bad_alloc&) {
        record->~InterfaceRecord();
        std::free(block);
        return nullptr;  // the name stays kept; no ID was used up
    }
    ++g_registry.nextId;
    LinkedListAppend(g_registry.list, record);
    return record;
}

BlockAllocator SetRecordAllocator(BlockAllocator allocator) {
    return g_recordAllocator.exchange(allocator ? allocator : &std::calloc);
}

namespace {

void InitializeRegistry() {
    if (g_registry.list || g_registry.lock) {
        // A registry that was never torn down stays in memory: a host thread
        // may still hold one of its records.
        ProcessKeep& keep = Keep();
        std::lock_guard<std::mutex> hold(keep.mutex);
        try {
            keep.abandoned.push_back(g_registry);
        } catch (const std::bad_alloc&) {
        }
    }
    g_registry.nextId = 0;
    g_registry.lock = OsCommonCreateLock();
    g_registry.list = LinkedListCreate();
    g_registry.index = new (std::nothrow) RegistryIndex;
    if (!g_registry.lock || !g_registry.list || !g_registry.index) {
        // Half a registry is worse than none: every export then fails cleanly.
        OsCommonDestroyLock(g_registry.lock);
        LinkedListDestroy(g_registry.list);
        delete g_registry.index;
        g_registry = RegistryState{};
    }
}

void DestroyRegistry() {
    if (!g_registry.lock) return;
    {
        LockGuard hold(g_registry.lock);
        for (ListWalk walk(g_registry.list); walk.HasNext(); walk.Next())
            DestroyRecord(static_cast<InterfaceRecord*>(walk.Data()));
    }
    DiscardListData(g_registry.list);
    LinkedListDestroy(g_registry.list);
    delete g_registry.index;
    OsCommonDestroyLock(g_registry.lock);
    g_registry.list = nullptr;
    g_registry.lock = nullptr;
    g_registry.index = nullptr;
}

}  // namespace
}  // namespace capbridge

using namespace capbridge;

extern "C" CAPBRIDGE_API void CAPBRIDGE_CDECL InitializePCAPAccess(void) {
    Guarded(InitializeRegistry);
}

extern "C" CAPBRIDGE_API void CAPBRIDGE_CDECL DestroyPCAPAccess(void) { Guarded(DestroyRegistry); }
