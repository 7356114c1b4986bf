// SPDX-License-Identifier: BSD-3-Clause
// capbridge-extcap's radio format over any frame a board's link might carry:
// never a crash, and what it writes is whole pcapng blocks: the frame's
// interface description the first time its radio comes, then its packet
// block (or nothing, with the frame counted as left out), and at the end
// one statistics block per interface.
#include "capture_format.h"
#include "fuzz_input.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

constexpr uint32_t kInterfaceBlock = 1;
constexpr uint32_t kStatisticsBlock = 5;
constexpr uint32_t kPacketBlock = 6;

// The types of the whole blocks that make up `out`, each checked for its
// framing.
std::vector<uint32_t> BlockTypes(const capextcap::Bytes& out)
{
    std::vector<uint32_t> types;
    size_t at = 0;
    while (at < out.size()) {
        FUZZ_CHECK(out.size() - at >= 12);
        const uint32_t length = Le32(out.data() + at + 4);
        FUZZ_CHECK(length >= 12 && length % 4 == 0 && length <= out.size() - at);
        FUZZ_CHECK(Le32(out.data() + at + length - 4) == length);
        const uint32_t type = Le32(out.data() + at);
        if (type == kPacketBlock) {
            FUZZ_CHECK(length >= 32);
            const uint32_t captured = Le32(out.data() + at + 20);
            FUZZ_CHECK(28 + captured + 4 <= length && length - (28 + captured + 4) < 4);
        }
        types.push_back(type);
        at += length;
    }
    return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the release the BLE record is written for.
    capbridgefuzz::FuzzInput input(data, size);
    const bool wireshark32 = input.Byte() & 1;
    const uint8_t* frame = data + (size - input.remaining());
    const size_t length = input.remaining();

    auto format = capextcap::MakeRadioFormat(3, wireshark32 ? 2 : 4, {"capbridge-fuzz", "fuzz", "fuzz"});
    capextcap::Bytes out;
    capextcap::Timestamp time{1700000000, 123456789, true};
    format->AppendFrame(time, frame, length, length, out);
    const auto types = BlockTypes(out);
    if (types.empty()) {
        FUZZ_CHECK(!format->LeftOut().empty());
    } else {
        FUZZ_CHECK(types == (std::vector<uint32_t>{kInterfaceBlock, kPacketBlock}));
        FUZZ_CHECK(format->LeftOut().empty());
    }
    out.clear();
    format->AppendEnd({time, time, 1, 0}, out);
    const auto ending = BlockTypes(out);
    FUZZ_CHECK(ending == (types.empty() ? std::vector<uint32_t>{kInterfaceBlock, kStatisticsBlock}
                                        : std::vector<uint32_t>{kStatisticsBlock}));
    return 0;
}
