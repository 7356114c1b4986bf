// SPDX-License-Identifier: BSD-3-Clause
// What the simulated board sniffs: a fixed cycle of 18 frames in which
// 802.15.4 and BLE frames alternate. The 802.15.4 frames alternate between
// the two layouts (frame kinds 0 and 1); the nine BLE frames go through every
// pair of idKind (connection ID, periodic ID, none) and decryption status
// (unencrypted, decrypted, undecryptable). The seed picks all other values.
#ifndef BOARDSIM_SIMULATED_TRAFFIC_H
#define BOARDSIM_SIMULATED_TRAFFIC_H

#include <cstdint>
#include <string>

#include "adapter_header.h"
#include "frame_bytes.h"

namespace boardsim {

using boardframes::Bytes;

struct SimulatedFrame {
    Bytes ethernet;
    std::string description;
};

class SimulatedTraffic {
public:
    static const int kCycleLength = 18;

    // Board 0 of a seed plays what the seed alone gives; a further board
    // plays seed + board and names itself in its BLE advertisements.
    explicit SimulatedTraffic(uint64_t seed, uint64_t board = 0);
    SimulatedFrame Next(const oaiformat::SnifferTime& now);

private:
    uint32_t Random();
    uint32_t Random(uint32_t below) { return Random() % below; }
    Bytes RandomBytes(size_t size);
    SimulatedFrame Next802154(bool withModeAndBand, const oaiformat::SnifferTime& now);
    SimulatedFrame NextBle(uint8_t idKind, uint8_t decryptionStatus);

    uint64_t state_;
    uint64_t position_ = 0;
    uint8_t wpanSequence_ = 0;
    uint8_t bleCounter_ = 0;
    uint16_t pan_;
    uint32_t connectionAccessAddress_;
    uint32_t periodicAccessAddress_;
    uint8_t advertiser_[6];
    std::string localName_;
};

}  // namespace boardsim

#endif
