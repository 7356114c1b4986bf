// SPDX-License-Identifier: BSD-3-Clause
// The exports that switch the protocol bindings to an interface's adapter off
// and on, and tell whether IPv6 is bound to it.
#include <cstring>

#include "capbridge.h"
#include "export_guard.h"
#include "interface_registry.h"
#include "netcfg/adapter_lookup.h"
#include "netcfg/binding_walks.h"
#include "netcfg/registry_store.h"

namespace capbridge {
namespace {

// Resolves the name afresh on each call. A null name, or one without '{', gives a null GUID text
// and so the outcome kNotFound, whose Text() is null; the walks then match no path.
DeviceInstanceId LookUpDeviceInstanceId(const char* deviceName) {
    return GetDeviceInstanceId(ActiveRegistryStore(), AdapterGuidText(deviceName));
}

// Gives 0 only when the entry has no record. Otherwise the result is the walk's 1, even if no path
// matched.
int32_t DisableAllServices(const InterfaceEntry* entry, int32_t skipIPv6) {
    InterfaceRecord* record = FindInterfaceRecord(entry);
    if (!record) return 0;
    // Kept as a local because Text() points into it and must stay valid until the walk returns.
    const DeviceInstanceId id = LookUpDeviceInstanceId(entry->name);
    // Only the first disable records what was enabled; later ones would find
    // the paths already off.
    ListHandle recording = nullptr;
    if (!record->savedBindings) {
        // The list goes into the record before the walk fills it, so a first disable that records
        // nothing still counts as the first.
        record->savedBindings = LinkedListCreate();
        recording = record->savedBindings;
    }
    return DisableBindingsToDevice(ActiveBindingStore(), id.Text(), recording, skipIPv6);
}

int32_t RestoreAllServices(const InterfaceEntry* entry) {
    InterfaceRecord* record = FindInterfaceRecord(entry);
    if (!record) return 0;
    const DeviceInstanceId id = LookUpDeviceInstanceId(entry->name);
    // Without an earlier disable savedBindings is null, and the walk then enables every matching
    // path. The list stays in the record afterwards, so a later disable does not record again.
    return RestoreBindingsToDevice(ActiveBindingStore(), id.Text(), record->savedBindings);
}

// A list of one call's own, whose items and list are released together.
class ScratchList {
public:
    ScratchList() : list_(LinkedListCreate()) {}
    ~ScratchList() {
        if (!list_) return;
        // The items go first, while the list that leads to them still exists.
        DiscardListData(list_);
        LinkedListDestroy(list_);
    }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    ListHandle Get() const { return list_; }

private:
    ListHandle list_;
};

int32_t TypeOfInterface(const InterfaceEntry* entry) {
    // A null entry becomes a null name, which matches no path, so the answer is 0.
    const DeviceInstanceId id = LookUpDeviceInstanceId(entry ? entry->name : nullptr);
    ScratchList enabled;
    CollectBindingsToDevice(ActiveBindingStore(), id.Text(), enabled.Get());
    int32_t ipv6 = 0;
    for (ListWalk walk(enabled.Get()); walk.HasNext(); walk.Next()) {
        const auto* componentId = static_cast<const char*>(walk.Data());
        if (componentId && std::strcmp(componentId, kIPv6ComponentId) == 0) ipv6 = 1;
    }
    return ipv6;
}

}  // namespace
}  // namespace capbridge

using namespace capbridge;

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL DisableAllServicesOnInterface(
    const InterfaceEntry* entry) {
    return Guarded([entry] { return DisableAllServices(entry, 0); });
}

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL DisableAllServicesOnInterfaceExceptIPV6(
    const InterfaceEntry* entry) {
    // The walk skips IPv6 only when this argument is exactly 1.
    return Guarded([entry] { return DisableAllServices(entry, 1); });
}

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL RestoreAllServicesOnInterface(
    const InterfaceEntry* entry) {
    return Guarded([entry] { return RestoreAllServices(entry); });
}

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL GetTypeOfInterface(const InterfaceEntry* entry) {
    return Guarded([entry] { return TypeOfInterface(entry); });
}
