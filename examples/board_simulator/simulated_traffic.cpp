// SPDX-License-Identifier: BSD-3-Clause
#include "simulated_traffic.h"

#include <cstring>

#include "board_ethernet.h"
#include "frame_description.h"
#include "radio_frames.h"

namespace boardsim {
namespace {

using namespace boardframes;
using oaiformat::BlePayload;
using oaiformat::Ieee802154Payload;

// Produces the simulated board's frames one at a time, each as Ethernet bytes with a matching text
// description. Next picks the frame type from the position in the cycle; Next802154 or NextBle
// then fills an adapter header, builds a radio frame that agrees with it, and wraps both. The
// values not fixed by the cycle come from one generator state, from running counters or from the
// caller's clock. The order of the Random calls is therefore part of the output: adding, dropping
// or moving one changes the later frames of a seed.
const uint8_t kModes[] = {0, 1, 2, 3, 4, 5, 6, 0xFD, 0xFE};
const uint8_t kBands[] = {2, 3, 4, 7, 9, 13, 0xFE};
const uint8_t kOtherIdKinds[] = {2, 3, 0x7F, 0xFF};
const char kLocalName[] = "OAI board simulator";
const uint16_t kSensorPort = 61631;  // in the range 6LoWPAN compresses best

}  // namespace

// Seed 5 with board 2 draws the same values as seed 7 with board 0; the advertised name, ending in
// " 2", tells them apart.
SimulatedTraffic::SimulatedTraffic(uint64_t seed, uint64_t board)
    : state_(seed + board), localName_(board == 0 ? kLocalName : kLocalName + (" " + std::to_string(board))) {
    pan_ = static_cast<uint16_t>(Random());
    connectionAccessAddress_ = Random();
    periodicAccessAddress_ = Random();
    for (auto& byte : advertiser_) byte = static_cast<uint8_t>(Random());
    // Addresses are stored low byte first, so byte 5 is the most significant, and its two top bits
    // mark the address type.
    advertiser_[5] |= 0xC0;  // a static random address
}

// splitmix64: the same sequence from a seed on every platform and compiler.
uint32_t SimulatedTraffic::Random() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Returns the upper half of the 64-bit result.
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

Bytes SimulatedTraffic::RandomBytes(size_t size) {
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(Random());
    return bytes;
}

// Even slots are 802.15.4, odd ones BLE. Slot 7 is pair 3, giving NextBle(1, 0): a periodic ID,
// unencrypted. Slot 17 is pair 8, giving NextBle(2, 2).
SimulatedFrame SimulatedTraffic::Next(const oaiformat::SnifferTime& now) {
    const int slot = static_cast<int>(position_++ % kCycleLength);
    const int pair = slot / 2;
    if (slot % 2 == 0) return Next802154(pair % 2 == 1, now);
    return NextBle(static_cast<uint8_t>(pair / 3), static_cast<uint8_t>(pair % 3));
}

SimulatedFrame SimulatedTraffic::Next802154(bool withModeAndBand, const oaiformat::SnifferTime& now) {
    oaiformat::Ieee802154HeaderFields header;
    header.withModeAndBand = withModeAndBand;
    header.channel = static_cast<uint8_t>(withModeAndBand ? Random(64) : 11 + Random(16));
    // Mode and band are drawn for both layouts, so the layout doesn't change how many values are
    // used up.
    header.mode = kModes[Random(sizeof kModes)];
    header.band = kBands[Random(sizeof kBands)];
    header.lqi = static_cast<uint8_t>(Random());
    header.time = now;
    const uint16_t destination = Random(2) ? 0xFFFF : 0x0000;
    const uint16_t source = static_cast<uint16_t>(0x0100 + Random(8));
    const std::string text = "reading " + std::to_string(Random(10000));
    const Bytes datagram = LowpanUdpDatagram(source, destination, kSensorPort, Bytes(text.begin(), text.end()));
    const Bytes radio = Ieee802154DataFrame(wpanSequence_++, pan_, destination, source, datagram);
    return {BoardEthernetFrame(Ieee802154Payload(header, radio)), Describe(header, radio.size())};
}

SimulatedFrame SimulatedTraffic::NextBle(uint8_t idKindChoice, uint8_t decryptionStatus) {
    oaiformat::BleHeaderFields header;
    // Choice 2 stands for "no ID" and picks one of several such values, at the cost of an extra
    // draw.
    header.idKind = idKindChoice < 2 ? idKindChoice : kOtherIdKinds[Random(sizeof kOtherIdKinds)];
    header.decryptionStatus = decryptionStatus;
    header.side = static_cast<uint8_t>(Random(5));
    // Frames with an ID get a data channel, 0 to 36; the others get an advertising channel, 37 to
    // 39.
    header.channel = static_cast<uint8_t>(oaiformat::HasBleId(header.idKind) ? Random(37) : 37 + Random(3));
    header.rssi = static_cast<int8_t>(-95 + static_cast<int>(Random(66)));
    header.counter = bleCounter_++;
    header.crcStatus = Random(4) == 0 ? 0 : 1;
    header.id = static_cast<uint8_t>(Random());
    header.idParameter = Random() & 0xFFFFFF;
    header.auxByte = static_cast<uint8_t>(Random());
    header.phy = static_cast<uint8_t>(Random(4));
    // Drawn even when the header has no use for it, so the decryption status doesn't shift the
    // random sequence.
    const uint32_t mic = Random();
    if (oaiformat::HasBleMic(header.decryptionStatus)) header.mic = mic;

    Bytes radio;
    if (header.idKind == oaiformat::kIdKindConnection) {
        // The 24-bit value stands in for the connection's CRC initial value.
        radio = BleDataPdu(connectionAccessAddress_, header.idParameter, RandomBytes(6 + Random(20)));
    } else if (header.idKind == oaiformat::kIdKindPeriodic) {
        // Manufacturer-specific data of the company ID kept for tests (0xFFFF).
        const Bytes reading = RandomBytes(4 + Random(20));
        // The length byte doesn't count itself: 3 covers the type and the two company ID bytes, so
        // a 4-byte reading gives 7.
        Bytes data = {static_cast<uint8_t>(3 + reading.size()), 0xFF, 0xFF, 0xFF};
        Append(data, reading);
        radio = BlePeriodicPdu(periodicAccessAddress_, header.idParameter, data);
    } else {
        Bytes data = {0x02, 0x01, 0x06, static_cast<uint8_t>(1 + localName_.size()), 0x09};
        Append(data, localName_.data(), localName_.size());
        radio = BleAdvertisingIndication(advertiser_, data);
    }
    // Must come before the payload is built, so that the radio bytes agree with the CRC status in
    // the header.
    if (header.crcStatus == oaiformat::kCrcFailed) CorruptBleCrc(radio);
    return {BoardEthernetFrame(BlePayload(header, radio)), Describe(header, radio.size())};
}

}  // namespace boardsim
