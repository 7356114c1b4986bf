// SPDX-License-Identifier: BSD-3-Clause
// The two values a receiver verifies in an injected frame: the IEEE 802.15.4
// frame check sequence and the Internet checksum of ICMPv6.
#ifndef CAPBRIDGE_CHECKSUMS_H
#define CAPBRIDGE_CHECKSUMS_H

#include <cstddef>
#include <cstdint>

namespace capbridge {

// CRC-16/KERMIT: polynomial 0x1021 reflected (0x8408), register starting at 0,
// no final XOR. Zero bytes give 0. Folds with carry-less multiplication where
// the processor has it, otherwise the table.
uint16_t Fcs802154(const uint8_t* bytes, size_t count);

// The two ways, for checking them against each other: the portable table
// (sliced by eight), and the folding, which only runs where
// CarrylessFcsAvailable() says so.
uint16_t Fcs802154Table(const uint8_t* bytes, size_t count, uint16_t crc = 0);
bool CarrylessFcsAvailable();
uint16_t Fcs802154Carryless(const uint8_t* bytes, size_t count);

// Adds the bytes as 16-bit words, most significant byte first, to a running
// sum; an odd last byte is paired with a zero byte. Only the last piece of a
// message may have an odd count.
uint64_t AddOnesComplementWords(const uint8_t* bytes, size_t count, uint64_t sum = 0);

// Folds a running sum to 16 bits and complements it.
uint16_t FinishInternetChecksum(uint64_t sum);

// RFC 1071 checksum of the bytes.
uint16_t InternetChecksum(const uint8_t* bytes, size_t count);

}  // namespace capbridge

#endif
