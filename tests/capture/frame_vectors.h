// SPDX-License-Identifier: BSD-3-Clause
// Byte vectors the injection tests compare against.
#ifndef CAPBRIDGE_TEST_FRAME_VECTORS_H
#define CAPBRIDGE_TEST_FRAME_VECTORS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace capturetest {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesFromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes WithoutChecksum(Bytes packet) {
    packet[42] = packet[43] = 0;
    return packet;
}

// ICMPv6 echo request and reply of the Linux kernel on its loopback device
// (13 data bytes, so the message has an odd length), with the checksums the
// kernel put in: 0x9c37 and 0x9b37.
inline const Bytes kKernelEchoRequest = BytesFromHex(
    "60 04 be 83 00 15 3a 40 00000000000000000000000000000001 00000000000000000000000000000001"
    "80 00 9c 37 43 42 00 07 6361706272696467652d6f6b21");
inline const Bytes kKernelEchoReply = BytesFromHex(
    "60 02 f0 93 00 15 3a 40 00000000000000000000000000000001 00000000000000000000000000000001"
    "81 00 9b 37 43 42 00 07 6361706272696467652d6f6b21");

inline const Bytes kHeader802154 = BytesFromHex("030303030303 020202020202 809a");
inline const Bytes kHeaderIpv6 = BytesFromHex("030303030303 020202020202 86dd");

}  // namespace capturetest

#endif
