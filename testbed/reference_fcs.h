// SPDX-License-Identifier: BSD-3-Clause
// The IEEE 802.15.4 FCS as the boards' frames compute it, bit by bit and apart
// from the library's (which folds with carry-less multiplication where the
// processor has it, otherwise uses its table): the reference the library is
// checked against, and what test frames end in.
#ifndef CAPBRIDGE_TEST_REFERENCE_FCS_H
#define CAPBRIDGE_TEST_REFERENCE_FCS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "radio_checksums.h"

namespace testbed {

inline uint16_t ReferenceFcs(const uint8_t* bytes, size_t count) {
    return boardframes::Crc16Kermit(bytes, count);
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
