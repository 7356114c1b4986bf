// SPDX-License-Identifier: BSD-3-Clause
#include "library_handle_stats.h"

#include "interface_registry.h"

namespace testbed {

// What the figures mean, for libpcap 1.10 on Linux (TPACKET_V3 ring): the
// kernel's PACKET_STATISTICS counts, per socket, every frame that passed the
// (here absent) filter, tp_packets, and those of them that found no room in
// the ring, tp_drops, and reports tp_packets with tp_drops already added.
// libpcap sums them up as ps_recv and ps_drop, since the kernel resets them on
// every read. So ps_recv - ps_drop is the number of frames that were put into
// the ring, i.e. that libpcap had to hand to the library's handler. Frames
// still in the ring when the loop is broken are never handed over, so the
// figure equals the frames delivered only once the ring is drained: read it
// while the loop still runs, after the traffic has stopped and the deliveries
// have stayed still for longer than the read timeout (after which libpcap
// hands over even a part-filled block).
std::optional<pcap_stat> LibraryHandleStats(const InterfaceEntry& entry) {
    capbridge::InterfaceRecord* record = capbridge::FindInterfaceRecord(&entry);
    if (!record || !record->isOpen) return std::nullopt;
    // pcap_stats reads the socket's counters (getsockopt) and the device's
    // line in /proc/net/dev and adds them up in fields that the Linux capture
    // loop keeps no hand on, so it may run next to the loop on its thread.
    pcap_stat stats{};
    if (pcap_stats(record->pcapHandle.load(), &stats) != 0) return std::nullopt;
    return stats;
}

}  // namespace testbed
