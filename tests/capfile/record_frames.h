// SPDX-License-Identifier: BSD-3-Clause
// The frames the capture-file tests write as records.
#ifndef CAPFILE_TEST_RECORD_FRAMES_H
#define CAPFILE_TEST_RECORD_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "reference_fcs.h"

namespace capfiletest {

// Bytes that tell records apart: seed, seed + 1, ... modulo 256.
inline std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
    return bytes;
}

// IEEE 802.15.4 FCS: CRC-16/KERMIT, appended low byte first.
inline std::vector<uint8_t> WithFcs(std::vector<uint8_t> frame) {
    return testbed::WithReferenceFcs(std::move(frame));
}

}  // namespace capfiletest

#endif
