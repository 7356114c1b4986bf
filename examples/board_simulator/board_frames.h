// The frames a sniffer board hands to its host: Ethernet frames of EtherType
// 0xFFF1 whose payload is the adapter header and one radio frame.
#ifndef BOARDSIM_BOARD_FRAMES_H
#define BOARDSIM_BOARD_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

using Bytes = std::vector<uint8_t>;

// Appends bytes (written out by hand: GCC 12 misreads vector::insert of a
// small array as out of bounds).
void Append(Bytes& out, const void* data, size_t size);
inline void Append(Bytes& out, const Bytes& more) { Append(out, more.data(), more.size()); }

// The sniffer's clock as the adapter header carries it: three small numbers
// and a 40-bit fourth, shown by the dissector as "a:b:c.d".
struct SnifferTime {
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t third = 0;
    uint64_t fourth = 0;  // low 40 bits used
};

struct Ieee802154Header {
    bool withModeAndBand = false;  // frame kind 1 instead of 0
    uint8_t channel = 0;
    uint8_t mode = 0;
    uint8_t band = 0;
    uint8_t lqi = 0;
    SnifferTime time;
};

enum class BleIdKind : uint8_t { kConnection = 0, kPeriodic = 1 };

struct BleHeader {
    uint8_t side = 0;
    uint8_t channel = 0;
    int8_t rssi = 0;
    uint8_t counter = 0;
    uint8_t crcStatus = 0;
    uint8_t decryptionStatus = 0;  // 1 brings a MIC
    uint8_t idKind = 0;            // 0 and 1 bring an ID and a 24-bit value
    uint8_t id = 0;
    uint32_t idParameter = 0;  // 24 bits
    uint8_t auxByte = 0;
    uint8_t phy = 0;
    uint32_t mic = 0;
};

// Adapter payloads (everything after the EtherType).
Bytes Ieee802154Payload(const Ieee802154Header& header, const Bytes& radioFrame);
Bytes BlePayload(const BleHeader& header, const Bytes& radioFrame);

// The Ethernet frame a board sends: broadcast, from the board's address.
Bytes BoardEthernetFrame(const Bytes& payload);

// One-line descriptions, key=value, numbers in decimal.
std::string Describe(const Ieee802154Header& header, size_t radioLength);
std::string Describe(const BleHeader& header, size_t radioLength);

}  // namespace boardsim

#endif
