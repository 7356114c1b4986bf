// SPDX-License-Identifier: BSD-3-Clause
// The Ethernet frames that the wrapping sends put on the wire, built without
// any interface so that they can be checked (and fuzzed) on their own.
#ifndef CAPBRIDGE_INJECTED_FRAME_BUILDER_H
#define CAPBRIDGE_INJECTED_FRAME_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace capbridge {

constexpr int32_t kPacketType802154 = 0;  // EtherType 0x809A, FCS appended
constexpr int32_t kPacketTypeIpv6 = 1;    // EtherType 0x86DD, ICMPv6 checksum filled in

constexpr size_t kEthernetHeaderLength = 14;
constexpr size_t kFcsLength = 2;
constexpr size_t kIpv6HeaderLength = 40;
// The ICMPv6 checksum field follows the IPv6 header and the type and code bytes.
constexpr size_t kIcmpv6ChecksumOffset = kIpv6HeaderLength + 2;
constexpr size_t kShortestChecksummedIpv6Packet = kIcmpv6ChecksumOffset + 2;

enum class FrameChecks {
    Compute,  // append the FCS (type 0) or fill in the ICMPv6 checksum (type 1)
    Leave,    // header and packet only; the packet carries whatever checks it has
};

// The frame for a packet of the given type: destination 03:03:03:03:03:03,
// source 02:02:02:02:02:02, the type's EtherType, the packet, and for type 0
// with FrameChecks::Compute the FCS, low-order byte first. None when the packet
// cannot be framed: a type other than 0 and 1, a negative length, no bytes for
// a nonzero length, a type-1 packet too short to hold its checksum field when
// one is to be computed, or no memory.
std::optional<std::vector<uint8_t>> BuildInjectedFrame(const uint8_t* packet, int32_t length,
                                                       int32_t type, FrameChecks checks);

// The same in two steps, for callers with a buffer of their own: the frame's
// length (0 when the packet cannot be framed), then the frame written into a
// buffer of that many bytes, every byte of which it sets.
size_t InjectedFrameLength(const uint8_t* packet, int32_t length, int32_t type, FrameChecks checks);
void WriteInjectedFrame(const uint8_t* packet, int32_t length, int32_t type, FrameChecks checks,
                        uint8_t* frame);

// The ICMPv6 checksum of an IPv6 packet without extension headers: over the
// upper-layer pseudo-header (addresses, the Payload Length field, the Next
// Header field) and the bytes after the IPv6 header, whatever the checksum
// field holds. The packet is at least 40 bytes long.
uint16_t Icmpv6Checksum(const uint8_t* packet, size_t length);

}  // namespace capbridge

#endif
