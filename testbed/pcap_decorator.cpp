// SPDX-License-Identifier: BSD-3-Clause
#include "pcap_decorator.h"

#include "description_table.h"
#include "real_pcap.h"

#include <pcap/pcap.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace pcap_decorator {
namespace {

using FindAllDevs = int (*)(pcap_if_t**, char*);

// Stands in for pcap_findalldevs: it lets the real function list the devices, then rewrites the
// descriptions of those named in a table. That table is built anew for each call from the
// environment, with the entries a test has set laid over it. One mutex guards the test's entries
// and both failure counters, and a call chosen to fail returns before libpcap is asked.
struct Table {
    std::mutex mutex;
    testbed::DescriptionTable descriptions;
    int failures = 0;
    long calls = 0;
};

// Preloaded, PCAP_DECORATOR_FAIL_CALLS names the calls that fail, counted
// from 1 in this process: "6" or "6,7".
bool FailsThisCall(long call) {
    const char* list = std::getenv("PCAP_DECORATOR_FAIL_CALLS");
    for (const char* at = list; at && *at;) {
        // For "6,7" and call 7, strtol reads 6 and stops at the comma, and the next round reads 7.
        // Text that is no number ends the search, so numbers after it are not seen.
        char* end = nullptr;
        const long failing = std::strtol(at, &end, 10);
        if (end == at) return false;
        if (failing == call) return true;
        at = *end == ',' ? end + 1 : end;
    }
    return false;
}

Table& TheTable() {
    // Never deleted, so the mutex and table still work for calls made while the process exits.
    static Table* table = new Table;
    return *table;
}

FindAllDevs RealFindAllDevs() {
    static const FindAllDevs real = testbed::RealPcapFunction<FindAllDevs>("pcap_findalldevs");
    return real;
}

void Decorate(pcap_if_t* devices, const testbed::DescriptionTable& table) {
    for (pcap_if_t* device = devices; device; device = device->next) {
        auto found = table.find(device->name);
        if (found == table.end()) continue;
        std::free(device->description);  // libpcap releases descriptions with free()
        device->description = found->second ? strdup(found->second->c_str()) : nullptr;
    }
}

}  // namespace

void SetDescription(const std::string& device, const std::string& description) {
    std::lock_guard<std::mutex> hold(TheTable().mutex);
    TheTable().descriptions[device] = description;
}

void RemoveDescription(const std::string& device) {
    std::lock_guard<std::mutex> hold(TheTable().mutex);
    // An empty optional is kept rather than the entry erased: it overrides the environment's entry
    // and makes Decorate clear the device's own description.
    TheTable().descriptions[device] = std::nullopt;
}

void Clear() {
    std::lock_guard<std::mutex> hold(TheTable().mutex);
    TheTable().descriptions.clear();
    // The call count runs on, since the environment's list counts from the start of the process.
    TheTable().failures = 0;
}

void FailNextEnumerations(int count) {
    std::lock_guard<std::mutex> hold(TheTable().mutex);
    TheTable().failures = count;
}

}  // namespace pcap_decorator

extern "C" __attribute__((visibility("default"))) int pcap_findalldevs(pcap_if_t** devices,
                                                                       char* errorText) {
    using namespace pcap_decorator;
    testbed::DescriptionTable table = testbed::ParseDescriptionTable(std::getenv("PCAP_DECORATOR"));
    {
        std::lock_guard<std::mutex> hold(TheTable().mutex);
        // Counted before either check, so refused calls count too. A call refused here leaves the
        // failures counter as it was.
        if (FailsThisCall(++TheTable().calls)) {
            std::snprintf(errorText, PCAP_ERRBUF_SIZE, "enumeration refused by the test");
            *devices = nullptr;
            return -1;
        }
        if (TheTable().failures > 0) {
            --TheTable().failures;
            std::snprintf(errorText, PCAP_ERRBUF_SIZE, "enumeration refused by the test");
            *devices = nullptr;
            return -1;
        }
        for (const auto& [name, description] : TheTable().descriptions) table[name] = description;
    }
    FindAllDevs real = RealFindAllDevs();
    if (!real) {
        std::snprintf(errorText, PCAP_ERRBUF_SIZE, "real pcap_findalldevs not found");
        return -1;
    }
    const int result = real(devices, errorText);
    if (result == 0) Decorate(*devices, table);
    return result;
}
