// SPDX-License-Identifier: BSD-3-Clause
// Writes a capture of generated EtherType 0xFFF1 frames for dissecting by
// hand or in longer runs than the suite's:
//   oaihdr_fuzz_capture OUT.pcap [COUNT [SEED]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ethernet_capture.h"
#include "oaihdr_payloads.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT.pcap [COUNT [SEED]]\n", argv[0]);
        return 2;
    }
    const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
    const auto seed = static_cast<uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1);
    std::vector<oaihdrtest::Bytes> frames;
    frames.reserve(count);
    oaihdrfuzz::PayloadGenerator generator(seed);
    for (std::size_t i = 0; i < count; ++i)
        frames.push_back(oaihdrtest::EthernetFrame(oaihdrtest::kOaiEthertype, generator.Next().bytes));
    if (!oaihdrtest::WriteEthernetCapture(argv[1], frames)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
