// SPDX-License-Identifier: BSD-3-Clause
// An independent CRC-16/KERMIT, the IEEE 802.15.4 FCS, computed bit by bit:
// the reference the library's table-driven FCS is checked against, and what
// test frames end in.
#ifndef CAPBRIDGE_TEST_REFERENCE_FCS_H
#define CAPBRIDGE_TEST_REFERENCE_FCS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testbed {

inline uint16_t ReferenceFcs(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

inline uint16_t ReferenceFcs(const std::vector<uint8_t>& bytes) {
    return ReferenceFcs(bytes.data(), bytes.size());
}

// The frame with its FCS appended, least significant byte first.
inline std::vector<uint8_t> WithReferenceFcs(std::vector<uint8_t> frame) {
    const uint16_t fcs = ReferenceFcs(frame);
    frame.push_back(static_cast<uint8_t>(fcs & 0xFF));
    frame.push_back(static_cast<uint8_t>(fcs >> 8));
    return frame;
}

}  // namespace testbed

#endif
