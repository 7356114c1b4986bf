// SPDX-License-Identifier: BSD-3-Clause
#include "ethernet_capture.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <memory>

#include "reference_fcs.h"

namespace oaihdrtest {
namespace {

// Builds test frames as byte vectors and writes them to capture files with libpcap. A payload gets
// its Ethernet header in EthernetFrame, and WriteCapture then stores the finished frames under one
// link type. The two closers let unique_ptr release libpcap's handles on every return path.
struct PcapCloser {
    void operator()(pcap_t* p) const { pcap_close(p); }
};
struct DumperCloser {
    void operator()(pcap_dumper_t* d) const { pcap_dump_close(d); }
};

}  // namespace

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes EthernetFrame(uint16_t etherType, const Bytes& payload)
{
    // Destination, source, then the EtherType high byte first: 0x809A is written as 80 9A.
    Bytes frame = {0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02,
                   static_cast<uint8_t>(etherType >> 8), static_cast<uint8_t>(etherType)};
    return frame + payload;
}

Bytes WithFcs(Bytes frame)
{
    return testbed::WithReferenceFcs(std::move(frame));
}

Bytes Ieee802154DataFrame(uint8_t sequence)
{
    // Frame control 0x8841: data, PAN ID compression, short addresses.
    return WithFcs({0x41, 0x88, sequence, 0x34, 0x12, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x11});
}

bool WriteEthernetCapture(const std::string& path, const std::vector<Bytes>& frames, int snapshotLength)
{
    return WriteCapture(path, DLT_EN10MB, frames, snapshotLength);
}

bool WriteCapture(const std::string& path, int linkType, const std::vector<Bytes>& frames, int snapshotLength)
{
    std::unique_ptr<pcap_t, PcapCloser> dead(pcap_open_dead(linkType, snapshotLength));
    if (!dead)
        return false;
    std::unique_ptr<pcap_dumper_t, DumperCloser> dumper(pcap_dump_open(dead.get(), path.c_str()));
    if (!dumper)
        return false;
    long seconds = 1700000000;
    for (const auto& frame : frames) {
        pcap_pkthdr header{};
        header.ts.tv_sec = seconds++;
        header.len = static_cast<bpf_u_int32>(frame.size());
        // With a snapshot length of 40, a 100-byte frame is stored as 40 bytes but still records
        // 100 as its length.
        header.caplen = std::min(header.len, static_cast<bpf_u_int32>(snapshotLength));
        pcap_dump(reinterpret_cast<u_char*>(dumper.get()), &header, frame.data());
    }
    // pcap_dump returns nothing, so a failed write can only be noticed here.
    return pcap_dump_flush(dumper.get()) == 0;
}

}  // namespace oaihdrtest
