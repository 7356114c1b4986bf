// SPDX-License-Identifier: BSD-3-Clause
// What libpcap counted on the library's own handle of an interface.
#ifndef CAPBRIDGE_TESTBED_LIBRARY_HANDLE_STATS_H
#define CAPBRIDGE_TESTBED_LIBRARY_HANDLE_STATS_H

#include <optional>

#include <pcap/pcap.h>

#include "capbridge.h"

namespace testbed {

// pcap_stats on the handle the library opened for the entry; none when the
// interface is not open or libpcap has no figures.
std::optional<pcap_stat> LibraryHandleStats(const InterfaceEntry& entry);

}  // namespace testbed

#endif
