// SPDX-License-Identifier: BSD-3-Clause
// Writes the benchmark's two captures of the same IEEE 802.15.4 frames:
// one as EtherType 0xFFF1 behind the adapter header (both 802.15.4 layouts,
// alternating), one as plain EtherType 0x809A without it.
//   make_captures <frames> <oaihdr.pcap> <plain.pcap>
// Frames and files are made as in the plug-in's tests (ethernet_capture.h).
#include <cstdio>
#include <cstdlib>
#include <random>

#include "adapter_header.h"
#include "ethernet_capture.h"

using oaihdrtest::Bytes;

namespace {

// A data frame with short addresses; its payload starts with 0x00 (not a
// LoWPAN frame) and goes to wpan's heuristic dissectors in both captures alike.
Bytes RadioFrame(std::mt19937& random, long index)
{
    Bytes frame = {0x41, 0x88, static_cast<uint8_t>(index), 0x34, 0x12, 0xFF, 0xFF,
                   static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index >> 16), 0x00};
    const int payload = 8 + static_cast<int>(random() % 80);
    for (int i = 0; i < payload; ++i)
        frame.push_back(static_cast<uint8_t>(random()));
    return oaihdrtest::WithFcs(frame);
}

// Both 802.15.4 layouts, alternating.
Bytes AdapterPayload(std::mt19937& random, long index, const Bytes& radio)
{
    oaiformat::Ieee802154HeaderFields header;
    header.withModeAndBand = index % 2 == 1;
    header.channel = static_cast<uint8_t>(11 + index % 16);
    header.mode = 0xFD;
    header.band = 0x0D;
    header.lqi = static_cast<uint8_t>(random());
    header.time = {12, 30, 45, static_cast<uint64_t>(index) * 1000};
    return oaiformat::Ieee802154Payload(header, radio);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <frames> <oaihdr.pcap> <plain.pcap>\n", argv[0]);
        return 2;
    }
    const long frames = std::strtol(argv[1], nullptr, 10);
    if (frames <= 0)
        return 2;
    std::mt19937 random(20240601);
    std::vector<Bytes> withHeader, plain;
    for (long i = 0; i < frames; ++i) {
        const Bytes radio = RadioFrame(random, i);
        withHeader.push_back(oaihdrtest::EthernetFrame(oaihdrtest::kOaiEthertype, AdapterPayload(random, i, radio)));
        plain.push_back(oaihdrtest::EthernetFrame(oaihdrtest::k802154Ethertype, radio));
    }
    if (!oaihdrtest::WriteEthernetCapture(argv[2], withHeader) || !oaihdrtest::WriteEthernetCapture(argv[3], plain)) {
        std::fprintf(stderr, "cannot write the captures\n");
        return 1;
    }
    return 0;
}
