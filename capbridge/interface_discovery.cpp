// SPDX-License-Identifier: BSD-3-Clause
#include <cstdlib>
#include <cstring>
#include <memory>

#include <pcap/pcap.h>

#include "export_guard.h"
#include "interface_registry.h"
#include "sysfs_description.h"

namespace capbridge {
namespace {

// Descriptions and names are compared byte-wise over at most this many bytes.
constexpr size_t kCompareLimit = 257;

constexpr const char* kRndisDescription = " QAV RNDIS PORT ";
constexpr const char* kTapDescription = "TAP-Windows Adapter V9";

struct DeviceListDeleter {
    void operator()(pcap_if_t* devices) const { pcap_freealldevs(devices); }
};
using DeviceList = std::unique_ptr<pcap_if_t, DeviceListDeleter>;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using EntryArray = std::unique_ptr<InterfaceEntry, FreeDeleter>;

// libpcap's description where it gives one; else, since libpcap on Linux
// describes no ordinary network device, what this network namespace tells
// about it.
bool IsSelected(const pcap_if_t& device, const char* description) {
    if (!device.name) return false;
    if (device.description)
        return std::strncmp(device.description, description, kCompareLimit) == 0;
    SysfsText text;
    return NamespaceDescription(device.name, text) &&
           std::strncmp(text.data(), description, kCompareLimit) == 0;
}

// Finds or registers the device under one hold of the registry lock and fills
// its entry. False when the device could not be registered; the entry is then
// left empty so that it can never resolve to another device's record.
bool FillEntry(const char* deviceName, InterfaceEntry& entry) {
    LockGuard hold(RegistryLock());
    InterfaceRecord* known = FindRecordLocked([deviceName](const InterfaceRecord& record) {
        return std::strncmp(record.name, deviceName, kCompareLimit) == 0;
    });
    if (known) {
        entry.name = known->name;
        entry.id = known->id;
        return true;
    }
    char* copy = strdup(deviceName);
    if (!copy) return false;
    InterfaceRecord* added = RegisterInterfaceLocked(deviceName);
    if (!added) {
        std::free(copy);
        return false;
    }
    entry.name = copy;
    entry.id = added->id;
    return true;
}

InterfaceEntry* ListInterfaces(int32_t* count, const char* description) {
    // Without a count the host could not tell how long the array is.
    if (!count) return nullptr;
    int32_t& listed = *count;
    listed = 0;
    if (!RegistryLock() || !RegistryList()) return nullptr;

    char errorText[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* raw = nullptr;
    if (pcap_findalldevs(&raw, errorText) == -1) return nullptr;
    DeviceList devices(raw);

    // Each device is judged once: an alias may change between two reads.
    size_t total = 0;
    for (pcap_if_t* device = devices.get(); device; device = device->next) ++total;
    if (total == 0) return nullptr;
    std::unique_ptr<const pcap_if_t*[], FreeDeleter> chosen(
        static_cast<const pcap_if_t**>(std::calloc(total, sizeof(const pcap_if_t*))));
    if (!chosen) return nullptr;
    size_t selected = 0;
    for (pcap_if_t* device = devices.get(); device; device = device->next)
        if (IsSelected(*device, description)) chosen[selected++] = device;
    if (selected == 0) return nullptr;

    EntryArray entries(static_cast<InterfaceEntry*>(std::calloc(selected, sizeof(InterfaceEntry))));
    if (!entries) return nullptr;

    for (size_t i = 0; i < selected; ++i) {
        // A device that cannot be registered is left out; the entries stay contiguous.
        if (FillEntry(chosen[i]->name, entries.get()[listed])) ++listed;
    }
    return listed == 0 ? nullptr : entries.release();
}

// A discovery cut short by an exception hands out nothing, and says so.
InterfaceEntry* GuardedList(int32_t* count, const char* description) {
    InterfaceEntry* entries = Guarded([=] { return ListInterfaces(count, description); });
    if (!entries && count) *count = 0;
    return entries;
}

}  // namespace
}  // namespace capbridge

extern "C" CAPBRIDGE_API InterfaceEntry* CAPBRIDGE_CDECL GetListOfQAVRNDISDevices(int32_t* count) {
    return capbridge::GuardedList(count, capbridge::kRndisDescription);
}

extern "C" CAPBRIDGE_API InterfaceEntry* CAPBRIDGE_CDECL GetListOfLumenvaleInterfaces(
    int32_t* count) {
    return capbridge::GuardedList(count, capbridge::kTapDescription);
}
