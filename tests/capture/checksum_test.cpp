// SPDX-License-Identifier: BSD-3-Clause
// The FCS, the Internet checksum and the frames built from them, against
// independent references: Boost.CRC, a bit-by-bit CRC, ICMPv6 messages whose
// checksums the Linux kernel computed, and a receiver-side verification.
#include <gtest/gtest.h>

#include <boost/crc.hpp>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checksums.h"
#include "frame_vectors.h"
#include "icmpv6_reference.h"
#include "injected_frame_builder.h"
#include "reference_fcs.h"

namespace {

using namespace capturetest;
using capbridge::BuildInjectedFrame;
using capbridge::FrameChecks;
using capturetest::ReceiverAcceptsIcmpv6;

// Polynomial 0x1021, start value and final XOR 0, input and output reflected: the CRC known as
// KERMIT, which the 802.15.4 FCS uses.
uint16_t BoostKermit(const Bytes& bytes) {
    boost::crc_optimal<16, 0x1021, 0, 0, true, true> crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

TEST(Fcs802154, MatchesTheCheckValueBoostAndABitByBitCrcForEveryLengthAndAlignment) {
    EXPECT_EQ(capbridge::Fcs802154(Text("123456789").data(), 9), 0x2189);
    // With no bytes the CRC keeps its start value 0, and the null pointer must not be read.
    EXPECT_EQ(capbridge::Fcs802154(nullptr, 0), 0);
    std::mt19937 random(1);
    Bytes buffer(600);
    for (auto& byte : buffer) byte = static_cast<uint8_t>(random());
    for (size_t offset = 0; offset < 4; ++offset)
        for (size_t length = 0; length < 300; ++length) {
            // The references get a copy at an address of its own while the function under test
            // reads in place, so an error that depends on alignment shows up as a difference.
            const Bytes piece(buffer.begin() + offset, buffer.begin() + offset + length);
            const uint16_t fcs = capbridge::Fcs802154(buffer.data() + offset, length);
            ASSERT_EQ(fcs, testbed::ReferenceFcs(piece)) << length;
            ASSERT_EQ(fcs, BoostKermit(piece)) << length;
        }
}

// The folding takes 16 bytes at a time from any address, starts with a block
// padded in front, and ends in a Barrett reduction: every block count, head
// length and alignment, and all-ones blocks that set every bit the constants touch.
TEST(Fcs802154, TableAndCarrylessFoldingAgreeWithTheBitByBitCrc) {
    if (!capbridge::CarrylessFcsAvailable())
        GTEST_SKIP() << "no carry-less multiplication on this processor";
    std::mt19937 random(2);
    // The 16 spare bytes leave room for the long run at the end, which starts at offset 3 and
    // reads 4096 bytes.
    Bytes buffer(4096 + 16);
    for (auto& byte : buffer) byte = static_cast<uint8_t>(random());
    Bytes ones(300, 0xFF);
    for (const Bytes* source : {&buffer, &ones})
        for (size_t offset = 0; offset < 16; ++offset)
            for (size_t length = 0; length + offset <= std::min<size_t>(source->size(), 300);
                 ++length) {
                // Offset and length together stay within 300, so the longest piece of the all-ones
                // buffer ends on its last byte; at offset 15 the lengths run up to 285.
                const uint8_t* bytes = source->data() + offset;
                const uint16_t expected = testbed::ReferenceFcs(bytes, length);
                ASSERT_EQ(capbridge::Fcs802154Carryless(bytes, length), expected)
                    << offset << "+" << length;
                ASSERT_EQ(capbridge::Fcs802154Table(bytes, length), expected)
                    << offset << "+" << length;
            }
    // 4096 bytes are 256 blocks of 16, far more folding steps than the lengths above reach, and
    // they start at an odd address.
    EXPECT_EQ(capbridge::Fcs802154Carryless(buffer.data() + 3, 4096),
              testbed::ReferenceFcs(buffer.data() + 3, 4096));
    EXPECT_EQ(capbridge::Fcs802154Carryless(nullptr, 0), 0);
}

TEST(InternetChecksum, FollowsRfc1071) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint16_t checksum;
    };
    // The first case by hand: 0001 + f203 + f4f5 + f6f7 = 2ddf0; folding the carry gives ddf0 + 2
    // = ddf2, and its complement is 220d. An empty input sums to 0, hence 0xFFFF, and the single
    // byte 01 counts as the word 0100, hence 0xFEFF.
    const Case cases[] = {
        {"RFC 1071 example", BytesFromHex("0001f203f4f5f6f7"), 0x220d},
        {"nothing", {}, 0xFFFF},
        {"odd byte paired with zero", BytesFromHex("01"), 0xFEFF},
        {"carry folded back", BytesFromHex("ffff0001"), 0xFFFE},
        {"all ones", BytesFromHex("ffffffff"), 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capbridge::InternetChecksum(c.bytes.data(), c.bytes.size()), c.checksum) << c.name;
    // Sums of long runs must not overflow: 1 MiB of 0xFF bytes sums to all ones.
    const Bytes ones(1 << 20, 0xFF);
    // The 524288 words of 0xFFFF add up to 0x7FFF80000, more than 32 bits hold, so the result is
    // right only if no carry is lost on the way. The sum folds to 0xFFFF, whose complement is 0.
    EXPECT_EQ(capbridge::InternetChecksum(ones.data(), ones.size()), 0x0000);
}

TEST(BuildInjectedFrame, FramesEachPacketTypeAsSentOnTheWire) {
    const Bytes digits = Text("123456789");
    struct Case {
        const char* name;
        Bytes packet;
        int32_t type;
        FrameChecks checks;
        Bytes frame;
    };
    // The checksum field is summed as it stands, not cleared first. With a correct checksum in it
    // the sum is already 0xFFFF, so the complement written back is 0; callers who want a valid
    // checksum must pass the field as zero. The FCS goes out low byte first, 0x2189 as 89 21.
    const Case cases[] = {
        {"empty 802.15.4 frame: header and a zero FCS", {}, 0, FrameChecks::Compute,
         Concat({kHeader802154, BytesFromHex("0000")})},
        {"check value, low byte first", digits, 0, FrameChecks::Compute,
         Concat({kHeader802154, digits, BytesFromHex("8921")})},
        {"802.15.4 without FCS: as built", digits, 0, FrameChecks::Leave,
         Concat({kHeader802154, digits})},
        {"kernel's echo request", WithoutChecksum(kKernelEchoRequest), 1, FrameChecks::Compute,
         Concat({kHeaderIpv6, kKernelEchoRequest})},
        {"kernel's echo reply", WithoutChecksum(kKernelEchoReply), 1, FrameChecks::Compute,
         Concat({kHeaderIpv6, kKernelEchoReply})},
        {"a correct checksum enters the sum", kKernelEchoRequest, 1, FrameChecks::Compute,
         Concat({kHeaderIpv6, WithoutChecksum(kKernelEchoRequest)})},
        {"IPv6 without checksum: unchanged", WithoutChecksum(kKernelEchoReply), 1,
         FrameChecks::Leave, Concat({kHeaderIpv6, WithoutChecksum(kKernelEchoReply)})},
        {"IPv6 without checksum may be short", BytesFromHex("6000"), 1, FrameChecks::Leave,
         Concat({kHeaderIpv6, BytesFromHex("6000")})},
    };
    for (const Case& c : cases) {
        const Bytes before = c.packet;
        // An empty packet is passed as an explicit null, because data() of an empty vector may or
        // may not be null.
        const auto frame = BuildInjectedFrame(c.packet.empty() ? nullptr : c.packet.data(),
                                              static_cast<int32_t>(c.packet.size()), c.type, c.checks);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(*frame, c.frame) << c.name;
        EXPECT_EQ(c.packet, before) << c.name << ": the caller's bytes changed";
    }
}

TEST(BuildInjectedFrame, RefusesWhatCannotBeFramedWithoutReadingPastThePacket) {
    // 44 bytes are the 40-byte IPv6 header and the first four ICMPv6 bytes, the last two of which
    // are the checksum at offsets 42 and 43. One byte less and writing the checksum would run past
    // the end.
    const Bytes packet(44, 0x60);
    struct Case {
        const char* name;
        const uint8_t* bytes;
        int32_t length;
        int32_t type;
        FrameChecks checks;
    };
    // The buffer really holds 44 bytes, so the refusals come from the length, pointer and type
    // arguments alone. Length 0 is refused for IPv6 with a checksum but accepted for type 0, as
    // checked below.
    const Case cases[] = {
        {"IPv6 shorter than header and checksum field", packet.data(), 43, 1, FrameChecks::Compute},
        {"empty IPv6 with checksum", packet.data(), 0, 1, FrameChecks::Compute},
        {"negative length", packet.data(), -1, 0, FrameChecks::Compute},
        {"negative length, no checks", packet.data(), -5, 1, FrameChecks::Leave},
        {"no bytes for a length", nullptr, 10, 0, FrameChecks::Leave},
        {"type 2", packet.data(), 44, 2, FrameChecks::Compute},
        {"type -1", packet.data(), 44, -1, FrameChecks::Leave},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(BuildInjectedFrame(c.bytes, c.length, c.type, c.checks)) << c.name;

    // Just long enough: built (the odd-length tail and the minimum are fine).
    EXPECT_TRUE(BuildInjectedFrame(packet.data(), 44, 1, FrameChecks::Compute));
    const auto empty = BuildInjectedFrame(nullptr, 0, 0, FrameChecks::Compute);
    ASSERT_TRUE(empty);
    // 14 bytes of Ethernet header and the two FCS bytes.
    EXPECT_EQ(empty->size(), 16u);
}

TEST(BuildInjectedFrame, Icmpv6ChecksumsPassAReceiversCheck) {
    std::mt19937 random(3);
    for (int round = 0; round < 500; ++round) {
        const size_t length = 44 + random() % 200;  // odd and even message lengths
        Bytes packet(length);
        for (auto& byte : packet) byte = static_cast<uint8_t>(random());
        packet[0] = 0x60;
        // In rounds 0, 5, 10 and so on the header states a random payload length. The receiver's
        // check puts that stated length in its pseudo-header, so the builder passes only if it
        // does the same instead of using the real byte count.
        const size_t payload = round % 5 ? length - 40 : random() % 0x10000;  // a wrong length is taken over
        packet[4] = static_cast<uint8_t>(payload >> 8);
        packet[5] = static_cast<uint8_t>(payload);
        // Cleared because whatever stands here enters the sum; random leftovers would spoil the
        // result.
        packet[42] = packet[43] = 0;
        const auto frame = BuildInjectedFrame(packet.data(), static_cast<int32_t>(length), 1,
                                              FrameChecks::Compute);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->size(), length + 14);
        EXPECT_TRUE(ReceiverAcceptsIcmpv6(frame->data() + 14, length)) << "round " << round;
        Bytes rest(frame->begin() + 14, frame->end());
        rest[42] = rest[43] = 0;
        EXPECT_EQ(rest, packet);  // nothing but the checksum field changed
    }
}

}  // namespace
