// SPDX-License-Identifier: BSD-3-Clause
// A receiver's check of an ICMPv6 checksum, written apart from the library's:
// the pseudo-header of RFC 2460 section 8.1 and the message, checksum
// included, add up to 0xFFFF.
#ifndef CAPBRIDGE_TEST_ICMPV6_REFERENCE_H
#define CAPBRIDGE_TEST_ICMPV6_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capturetest {

inline bool ReceiverAcceptsIcmpv6(const uint8_t* packet, size_t length) {
    if (length < 44) return false;
    std::vector<uint8_t> covered(packet + 8, packet + 40);
    const uint32_t upperLength = uint32_t(packet[4]) << 8 | packet[5];
    for (int shift = 24; shift >= 0; shift -= 8) covered.push_back(uint8_t(upperLength >> shift));
    covered.insert(covered.end(), {0, 0, 0, packet[6]});
    covered.insert(covered.end(), packet + 40, packet + length);
    if (covered.size() % 2) covered.push_back(0);
    uint32_t sum = 0;
    for (size_t i = 0; i < covered.size(); i += 2) {
        sum += uint32_t(covered[i]) << 8 | covered[i + 1];
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum == 0xFFFF;
}

}  // namespace capturetest

#endif
