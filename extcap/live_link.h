// SPDX-License-Identifier: BSD-3-Clause
// A board's interface captured with libpcap directly, in immediate mode:
// each frame is handed over as it arrives, with the kernel's arrival time in
// nanoseconds where the platform has them.
#ifndef CAPEXTCAP_LIVE_LINK_H
#define CAPEXTCAP_LIVE_LINK_H

#include <memory>
#include <string>

#include <pcap/pcap.h>

namespace capextcap {

struct PcapCloser {
    void operator()(pcap_t* handle) const { pcap_close(handle); }
};
using PcapHandle = std::unique_ptr<pcap_t, PcapCloser>;

// Covers the longest board frame (a 2047-byte SUN PSDU behind the adapter
// and Ethernet headers) while keeping the ring's fixed slots small enough for
// thousands of frames; longer frames of other traffic are cut, keeping their
// length on the wire.
constexpr int kSnapshotLength = 4096;
constexpr int kRingBytes = 16 << 20;

// Compiles the filter for Ethernet frames; false with libpcap's message
// alone, as Wireshark shows it for its own interfaces.
bool CheckEthernetFilter(const std::string& filter, std::string& error);

class LiveLink {
public:
    // Opened and activated for the frames that arrive from the board only
    // (where libpcap can tell), with the filter set when one is given.
    static std::unique_ptr<LiveLink> Open(const std::string& device, const std::string& filter,
                                          std::string& error);

    // Nanoseconds, or microseconds where the platform gives no more.
    bool nanosecondTimes() const { return nanosecondTimes_; }
    pcap_t* handle() const { return handle_.get(); }
    // False where the platform captures both directions: the host's own
    // outgoing frames on the board's port then show too.
    bool arrivalsOnly() const { return arrivalsOnly_; }

private:
    explicit LiveLink(PcapHandle handle) : handle_(std::move(handle)) {}
    PcapHandle handle_;
    bool nanosecondTimes_ = false;
    bool arrivalsOnly_ = false;
};

}  // namespace capextcap

#endif
