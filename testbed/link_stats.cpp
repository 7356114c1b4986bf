// SPDX-License-Identifier: BSD-3-Clause
#include "link_stats.h"

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <sys/socket.h>

namespace testbed {

// Returns an empty map when the interface list cannot be read.
std::map<std::string, uint64_t> TransmitDrops() {
    std::map<std::string, uint64_t> drops;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return drops;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        // getifaddrs lists a device once per address, and only its AF_PACKET entry carries
        // rtnl_link_stats in ifa_data. ifa_addr may be null.
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_PACKET || !item->ifa_data) continue;
        drops[item->ifa_name] = static_cast<const rtnl_link_stats*>(item->ifa_data)->tx_dropped;
    }
    freeifaddrs(list);
    return drops;
}

// An unknown device also gives 0, just like one without drops.
uint64_t TransmitDropsOf(const std::string& device) {
    const auto drops = TransmitDrops();
    const auto found = drops.find(device);
    return found == drops.end() ? 0 : found->second;
}

}  // namespace testbed
