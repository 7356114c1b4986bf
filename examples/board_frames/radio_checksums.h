// SPDX-License-Identifier: BSD-3-Clause
// The check values a radio receiver verifies, so the simulated frames pass
// Wireshark's checks like a real board's would.
#ifndef BOARDFRAMES_RADIO_CHECKSUMS_H
#define BOARDFRAMES_RADIO_CHECKSUMS_H

#include <cstddef>
#include <cstdint>

namespace boardframes {

// IEEE 802.15.4 FCS: CRC-16/KERMIT (reflected 0x1021, initial 0, no final XOR),
// bit by bit. Header-only: it is also the test bed's reference FCS, and the
// builds that include that (the Windows tests among them) link no board_frames.
inline uint16_t Crc16Kermit(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Bluetooth LE link-layer CRC-24 over a PDU, from the link's 24-bit CRC
// initial value (0x555555 on the advertising channels). The result's low
// byte is sent first.
uint32_t BleCrc24(const uint8_t* data, size_t size, uint32_t initial);

}  // namespace boardframes

#endif
