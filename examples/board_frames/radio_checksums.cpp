// SPDX-License-Identifier: BSD-3-Clause
#include "radio_checksums.h"

namespace boardframes {

namespace {

uint32_t Reverse24(uint32_t value) {
    uint32_t reversed = 0;
    for (int bit = 0; bit < 24; ++bit) reversed |= ((value >> bit) & 1u) << (23 - bit);
    return reversed;
}

}  // namespace

uint32_t BleCrc24(const uint8_t* data, size_t size, uint32_t initial) {
    // The air sends bits least significant first and the CRC register's
    // most significant bit first; working on the reversed register lets the
    // bytes go in as they are and puts the first-sent CRC bit into bit 0.
    uint32_t state = Reverse24(initial & 0xFFFFFFu);
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((state ^ byte) & 1u) != 0;
            byte >>= 1;
            state >>= 1;
            if (feedback) state ^= 0xDA6000u;  // x^24 + x^10 + x^9 + x^6 + x^4 + x^3 + x + 1, reflected
        }
    }
    return state & 0xFFFFFFu;
}

}  // namespace boardframes
