// SPDX-License-Identifier: BSD-3-Clause
// The injected-frame builder (whole, and in the two steps that the sends
// use) and the two checksum routines, with arbitrary packet types, lengths
// (negative ones and null packets too) and bytes, against references written
// straight from the definitions: header bytes, frame lengths, the FCS
// computed bit by bit, the ICMPv6 checksum summed with an end-around carry
// per word, and the caller's bytes left alone.
//
// Input: a selector byte, the values it asks for, then the packet.
//   bits 0-1  type: 0, 1, a 32-bit value from the input, or one of 2, -1,
//             INT32_MIN, INT32_MAX picked by the next byte
//   bit 2     0 computes the checks, 1 leaves them (the NoCRC send)
//   bits 3-4  0, 1: the packet is the rest of the input; 2: the same with a
//             negative length from the input; 3: a null packet with a
//             length from the next byte
//   then one byte: where to split the packet for the running-sum check
#include <algorithm>
#include <climits>
#include <optional>

#include "checksums.h"
#include "fuzz_input.h"
#include "injected_frame_builder.h"
#include "reference_fcs.h"

namespace {

using capbridgefuzz::ExactBuffer;
using capbridgefuzz::FuzzInput;
using Bytes = std::vector<uint8_t>;

// Ones' complement sum with the carry folded back after every word, which no
// length can overflow.
uint16_t ReferenceOnesComplementSum(const Bytes& bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const uint32_t word = static_cast<uint32_t>(bytes[i] << 8) | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(sum);
}

uint16_t ReferenceInternetChecksum(const Bytes& bytes)
{
    return static_cast<uint16_t>(~ReferenceOnesComplementSum(bytes));
}

// Pseudo-header (addresses, Payload Length, Next Header) and the bytes after
// the 40-byte IPv6 header.
Bytes ChecksummedBytes(const uint8_t* packet, size_t length)
{
    Bytes bytes(length, 0);
    std::memcpy(bytes.data(), packet + 8, 32);
    bytes[34] = packet[4];
    bytes[35] = packet[5];
    bytes[39] = packet[6];
    std::memcpy(bytes.data() + 40, packet + 40, length - 40);
    return bytes;
}

int32_t PickType(FuzzInput& input, uint8_t selector)
{
    switch (selector & 3) {
    case 0: return capbridge::kPacketType802154;
    case 1: return capbridge::kPacketTypeIpv6;
    case 2: return input.Value<int32_t>();
    default: {
        static const int32_t kOdd[] = {2, -1, INT32_MIN, INT32_MAX};
        return kOdd[input.Byte() & 3];
    }
    }
}

void CheckHeader(const Bytes& frame, int32_t type)
{
    for (size_t i = 0; i < 6; ++i) {
        FUZZ_CHECK(frame[i] == 0x03);
        FUZZ_CHECK(frame[6 + i] == 0x02);
    }
    FUZZ_CHECK(frame[12] == (type == 0 ? 0x80 : 0x86));
    FUZZ_CHECK(frame[13] == (type == 0 ? 0x9A : 0xDD));
}

void CheckChecksumRoutines(const uint8_t* bytes, size_t count, size_t split)
{
    const uint16_t fcs = testbed::ReferenceFcs(bytes, count);
    FUZZ_CHECK(capbridge::Fcs802154(bytes, count) == fcs);
    // Both ways the library has, whichever the processor picks.
    FUZZ_CHECK(capbridge::Fcs802154Table(bytes, count) == fcs);
    if (capbridge::CarrylessFcsAvailable())
        FUZZ_CHECK(capbridge::Fcs802154Carryless(bytes, count) == fcs);
    const Bytes copy(bytes, bytes + count);
    FUZZ_CHECK(capbridge::InternetChecksum(bytes, count) == ReferenceInternetChecksum(copy));
    // A running sum taken in two pieces, the first of even length, is the sum of the whole.
    split = std::min(split & ~size_t{1}, count & ~size_t{1});
    const uint64_t first = capbridge::AddOnesComplementWords(bytes, split);
    const uint64_t both = capbridge::AddOnesComplementWords(bytes + split, count - split, first);
    FUZZ_CHECK(capbridge::FinishInternetChecksum(both) == ReferenceInternetChecksum(copy));
    if (count >= 40)
        FUZZ_CHECK(capbridge::Icmpv6Checksum(bytes, count) == ReferenceInternetChecksum(ChecksummedBytes(bytes, count)));
}

// The two-step form that the sends use: the length, then the frame written
// into a block of exactly that size (a write past it is an ASan finding),
// setting every byte whatever the block held before.
void CheckTwoSteps(const uint8_t* packet, int32_t length, int32_t type, capbridge::FrameChecks checks,
                   const std::optional<Bytes>& built)
{
    const size_t frameLength = capbridge::InjectedFrameLength(packet, length, type, checks);
    FUZZ_CHECK(frameLength == (built ? built->size() : 0));
    if (!built)
        return;
    for (const uint8_t fill : {0x00, 0xA5}) {
        ExactBuffer frame(Bytes(frameLength, fill));
        capbridge::WriteInjectedFrame(packet, length, type, checks, frame.data());
        FUZZ_CHECK(std::equal(built->begin(), built->end(), frame.data()));
    }
}

void CheckFrame(const uint8_t* packet, int32_t length, int32_t type, capbridge::FrameChecks checks)
{
    const Bytes before = packet && length > 0 ? Bytes(packet, packet + length) : Bytes();
    const auto frame = capbridge::BuildInjectedFrame(packet, length, type, checks);
    if (packet && length > 0)
        FUZZ_CHECK(Bytes(packet, packet + length) == before);  // the caller's bytes are only read
    CheckTwoSteps(packet, length, type, checks, frame);

    const bool compute = checks == capbridge::FrameChecks::Compute;
    if ((type != 0 && type != 1) || length < 0 || (!packet && length > 0)) {
        FUZZ_CHECK(!frame);
        return;
    }
    const auto n = static_cast<size_t>(length);
    if (type == 1 && compute && n < 44) {
        // No room for the checksum field: refused, or framed without one.
        if (frame) {
            FUZZ_CHECK(frame->size() == n + 14);
            FUZZ_CHECK(std::equal(before.begin(), before.end(), frame->begin() + 14));
        }
        return;
    }
    FUZZ_CHECK(frame);  // a few kilobytes at most: memory does not run out
    const bool fcs = type == 0 && compute;
    FUZZ_CHECK(frame->size() == n + 14 + (fcs ? 2 : 0));
    CheckHeader(*frame, type);
    const uint8_t* body = frame->data() + 14;
    if (fcs) {
        FUZZ_CHECK(std::equal(before.begin(), before.end(), body));
        const uint16_t expected = testbed::ReferenceFcs(before.data(), n);
        FUZZ_CHECK(body[n] == static_cast<uint8_t>(expected));
        FUZZ_CHECK(body[n + 1] == static_cast<uint8_t>(expected >> 8));
    } else if (type == 1 && compute) {
        for (size_t i = 0; i < n; ++i)
            if (i != 42 && i != 43)
                FUZZ_CHECK(body[i] == before[i]);
        // Summed over the checksum field as the caller left it.
        const uint16_t expected = ReferenceInternetChecksum(ChecksummedBytes(before.data(), n));
        FUZZ_CHECK(body[42] == static_cast<uint8_t>(expected >> 8));
        FUZZ_CHECK(body[43] == static_cast<uint8_t>(expected));
        // A receiver's check of a packet sent with a zero checksum field.
        Bytes zeroed = before;
        zeroed[42] = zeroed[43] = 0;
        const ExactBuffer exact(zeroed);
        const auto sent = capbridge::BuildInjectedFrame(exact.data(), length, type, checks);
        FUZZ_CHECK(sent && sent->size() == n + 14);
        FUZZ_CHECK(ReferenceInternetChecksum(ChecksummedBytes(sent->data() + 14, n)) == 0);
    } else {
        FUZZ_CHECK(std::equal(before.begin(), before.end(), body));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    const int32_t type = PickType(input, selector);
    const auto checks = selector & 4 ? capbridge::FrameChecks::Leave : capbridge::FrameChecks::Compute;
    const unsigned packetMode = (selector >> 3) & 3;
    int32_t forcedLength = 0;
    if (packetMode == 2)
        forcedLength = input.Value<int32_t>() | INT32_MIN;
    else if (packetMode == 3)
        forcedLength = input.Byte();
    const size_t split = input.Byte();
    const ExactBuffer packet(input.Rest());

    CheckChecksumRoutines(packet.data(), packet.size(), split);
    switch (packetMode) {
    case 2:
        CheckFrame(packet.data(), forcedLength, type, checks);
        break;
    case 3:
        CheckFrame(nullptr, forcedLength, type, checks);
        break;
    default:
        CheckFrame(packet.data(), static_cast<int32_t>(packet.size()), type, checks);
        break;
    }
    return 0;
}
