// SPDX-License-Identifier: BSD-3-Clause
#include "injected_frame_builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

#include "checksums.h"

namespace capbridge {
namespace {

// Locally administered: a group address as destination, an individual one as source.
constexpr std::array<uint8_t, 12> kAddresses = {0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
                                                0x02, 0x02, 0x02, 0x02, 0x02, 0x02};
constexpr uint16_t kEtherType802154 = 0x809A;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;

// Two 16-byte addresses, a 4-byte length and a 4-byte field that ends in Next Header: 32 + 4 + 4 =
// 40.
constexpr size_t kPseudoHeaderLength = 40;

// Reads the first 40 bytes of the packet. The array starts zeroed, so bytes 32, 33 and 36 to 38
// stay zero, as the wider pseudo-header fields need.
std::array<uint8_t, kPseudoHeaderLength> MakePseudoHeader(const uint8_t* packet) {
    std::array<uint8_t, kPseudoHeaderLength> pseudo{};
    std::memcpy(pseudo.data(), packet + 8, 32);  // source and destination addresses
    pseudo[34] = packet[4];                      // Payload Length, as the packet has it
    pseudo[35] = packet[5];
    pseudo[39] = packet[6];  // Next Header
    return pseudo;
}

}  // namespace

// The length must be at least kIpv6HeaderLength, or the subtraction wraps to a huge count;
// InjectedFrameLength turns shorter packets away first. The pseudo-header goes in first because
// its even 40 bytes keep the 16-bit words paired, while the payload may end on an odd byte.
uint16_t Icmpv6Checksum(const uint8_t* packet, size_t length) {
    const auto pseudo = MakePseudoHeader(packet);
    uint64_t sum = AddOnesComplementWords(pseudo.data(), pseudo.size());
    sum = AddOnesComplementWords(packet + kIpv6HeaderLength, length - kIpv6HeaderLength, sum);
    return FinishInternetChecksum(sum);
}

// 0 means refused. It cannot be mistaken for a size, since every accepted frame includes the
// Ethernet header, even around an empty packet.
size_t InjectedFrameLength(const uint8_t* packet, int32_t length, int32_t type, FrameChecks checks) {
    if (length < 0 || (!packet && length != 0)) return 0;
    if (type != kPacketType802154 && type != kPacketTypeIpv6) return 0;
    const auto packetLength = static_cast<size_t>(length);
    const bool compute = checks == FrameChecks::Compute;
    // Only a computed checksum needs this minimum; with FrameChecks::Leave a shorter packet is
    // accepted unchanged.
    if (type == kPacketTypeIpv6 && compute && packetLength < kShortestChecksummedIpv6Packet) return 0;
    const bool appendFcs = type == kPacketType802154 && compute;
    return kEthernetHeaderLength + packetLength + (appendFcs ? kFcsLength : 0);
}

// Checks nothing itself: the frame must have room for the nonzero size InjectedFrameLength gives
// for the same arguments.
void WriteInjectedFrame(const uint8_t* packet, int32_t length, int32_t type, FrameChecks checks,
                        uint8_t* frame) {
    const auto packetLength = static_cast<size_t>(length);
    const bool compute = checks == FrameChecks::Compute;
    std::copy(kAddresses.begin(), kAddresses.end(), frame);
    const uint16_t etherType = type == kPacketType802154 ? kEtherType802154 : kEtherTypeIpv6;
    frame[12] = static_cast<uint8_t>(etherType >> 8);
    frame[13] = static_cast<uint8_t>(etherType);
    uint8_t* body = frame + kEthernetHeaderLength;
    // An empty packet may come as a null pointer, which memcpy must not get even for zero bytes.
    if (packetLength) std::memcpy(body, packet, packetLength);

    if (type == kPacketType802154 && compute) {
        const uint16_t fcs = Fcs802154(body, packetLength);
        // The FCS goes low byte first: 0x1234 is stored as 0x34, 0x12.
        body[packetLength] = static_cast<uint8_t>(fcs);
        body[packetLength + 1] = static_cast<uint8_t>(fcs >> 8);
    } else if (type == kPacketTypeIpv6 && compute) {
        // Summed over the caller's checksum field as it is, so a packet that
        // already carries its checksum gets 0 here.
        const uint16_t checksum = Icmpv6Checksum(body, packetLength);
        // Unlike the FCS, this goes high byte first: 0x1234 is stored as 0x12, 0x34. Only the copy
        // in the frame changes, not the caller's packet.
        body[kIcmpv6ChecksumOffset] = static_cast<uint8_t>(checksum >> 8);
        body[kIcmpv6ChecksumOffset + 1] = static_cast<uint8_t>(checksum);
    }
}

// Empty both for refused arguments and when memory for the frame cannot be had, so callers need
// handle only one failure.
std::optional<std::vector<uint8_t>> BuildInjectedFrame(const uint8_t* packet, int32_t length,
                                                       int32_t type, FrameChecks checks) {
    const size_t frameLength = InjectedFrameLength(packet, length, type, checks);
    if (frameLength == 0) return std::nullopt;
    std::vector<uint8_t> frame;
    try {
        frame.resize(frameLength);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    WriteInjectedFrame(packet, length, type, checks, frame.data());
    return frame;
}

}  // namespace capbridge
