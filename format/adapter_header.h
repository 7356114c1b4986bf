// SPDX-License-Identifier: BSD-3-Clause
// The adapter header that a sniffer board puts in front of each radio frame,
// in Ethernet frames of EtherType 0xFFF1. Offsets count from the first byte
// after the EtherType. Everything that reads or writes the header (the
// plug-in, the extcap program, the board simulator, tests, benchmarks) takes
// the layout from here; docs/adapter-header.md draws it.
//
// 802.15.4 (frame kind 0, and every kind other than 1 and 2):
//   0 kind | 1 channel | 2 LQI | 3..10 sniffer time | 11.. 802.15.4 frame
// 802.15.4 with mode and band (frame kind 1):
//   0 kind | 1 channel | 2 mode | 3 band | 4 LQI | 5..12 sniffer time | 13.. frame
// BLE (frame kind 2):
//   0 kind | 1 side | 2 channel | 3 RSSI | 4 counter | 5 CRC status
//   | 6 decryption status | 7 idKind
//   [| 8 ID | 9..11 24-bit value, little-endian]      idKind 0 or 1
//   | p auxiliary byte | p+1 PHY                      p = 12 with an ID, else 8
//   [| p+2..p+5 MIC, big-endian]                      decryption status 1
//   | BLE frame
// Sniffer time: three bytes, then a 40-bit little-endian number.
#ifndef OAIFORMAT_ADAPTER_HEADER_H
#define OAIFORMAT_ADAPTER_HEADER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace oaiformat {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kEtherType = 0xFFF1;

// The Ethernet header in front of the adapter header, EtherType last.
constexpr size_t kEthernetHeaderLength = 14;
constexpr size_t kEtherTypeOffset = 12;

// Whether an Ethernet frame is a board's: long enough for the Ethernet header
// and of EtherType 0xFFF1. Its payload, which may be empty, starts at
// kEthernetHeaderLength.
constexpr bool IsAdapterFrame(const uint8_t* frame, size_t length)
{
    return frame != nullptr && length >= kEthernetHeaderLength &&
           (frame[kEtherTypeOffset] << 8 | frame[kEtherTypeOffset + 1]) == kEtherType;
}

// Byte 0.
constexpr uint8_t kFrameKind802154 = 0;
constexpr uint8_t kFrameKind802154ModeBand = 1;
constexpr uint8_t kFrameKindBle = 2;

enum class Layout { kIeee802154, kIeee802154ModeBand, kBle };

// Kinds other than 1 and 2 are read as kind 0.
constexpr Layout LayoutOfFrameKind(uint8_t frameKind)
{
    return frameKind == kFrameKindBle              ? Layout::kBle
           : frameKind == kFrameKind802154ModeBand ? Layout::kIeee802154ModeBand
                                                   : Layout::kIeee802154;
}

constexpr size_t kFrameKindOffset = 0;
constexpr size_t kSnifferTimeLength = 8;

namespace ieee802154 {
constexpr size_t kChannel = 1;
constexpr size_t kLqi = 2;
constexpr size_t kSnifferTime = 3;
constexpr size_t kRadioFrame = kSnifferTime + kSnifferTimeLength;  // 11
}  // namespace ieee802154

namespace modeband {
constexpr size_t kChannel = 1;
constexpr size_t kMode = 2;
constexpr size_t kBand = 3;
constexpr size_t kLqi = 4;
constexpr size_t kSnifferTime = 5;
constexpr size_t kRadioFrame = kSnifferTime + kSnifferTimeLength;  // 13
}  // namespace modeband

// Within the sniffer time.
constexpr size_t kTimeFirst = 0;
constexpr size_t kTimeSecond = 1;
constexpr size_t kTimeThird = 2;
constexpr size_t kTimeFourth = 3;  // 5 bytes, little-endian
constexpr size_t kTimeFourthLength = 5;

namespace ble {
constexpr size_t kSide = 1;
constexpr size_t kChannel = 2;
constexpr size_t kRssi = 3;
constexpr size_t kCounter = 4;
constexpr size_t kCrcStatus = 5;
constexpr size_t kDecryptionStatus = 6;
constexpr size_t kIdKind = 7;
constexpr size_t kFixedLength = 8;  // up to and including idKind
// Present with idKind 0 or 1.
constexpr size_t kId = 8;
constexpr size_t kIdParameter = 9;  // 3 bytes, little-endian
constexpr size_t kIdParameterLength = 3;
constexpr size_t kIdLength = 1 + kIdParameterLength;
// From the auxiliary byte on, relative to it.
constexpr size_t kAuxFromAux = 0;
constexpr size_t kPhyFromAux = 1;
constexpr size_t kMicFromAux = 2;  // 4 bytes, big-endian; decryption status 1
constexpr size_t kAuxAndPhyLength = 2;
constexpr size_t kMicLength = 4;
}  // namespace ble

// idKind (BLE byte 7): any other value means no ID.
constexpr uint8_t kIdKindConnection = 0;
constexpr uint8_t kIdKindPeriodic = 1;
constexpr uint8_t kIdKindNone = 2;

// Decryption status (BLE byte 6); only kDecrypted brings a MIC.
constexpr uint8_t kUnencrypted = 0;
constexpr uint8_t kDecrypted = 1;
constexpr uint8_t kUnableToDecrypt = 2;

// CRC status (BLE byte 5).
constexpr uint8_t kCrcFailed = 0;
constexpr uint8_t kCrcOk = 1;

// Side (BLE byte 1): Master is the central's transmission, Slave the
// peripheral's.
constexpr uint8_t kSideUnknown = 0;
constexpr uint8_t kSide1 = 1;
constexpr uint8_t kSide2 = 2;
constexpr uint8_t kSideMaster = 3;
constexpr uint8_t kSideSlave = 4;

// PHY (BLE byte p+1).
constexpr uint8_t kPhy1M = 0;
constexpr uint8_t kPhy2M = 1;
constexpr uint8_t kPhyCoded125k = 2;  // S=8
constexpr uint8_t kPhyCoded500k = 3;  // S=2

constexpr bool HasBleId(uint8_t idKind) { return idKind == kIdKindConnection || idKind == kIdKindPeriodic; }
constexpr bool HasBleMic(uint8_t decryptionStatus) { return decryptionStatus == kDecrypted; }

// Offset of the auxiliary byte: 12 with an ID, else 8.
constexpr size_t BleAuxOffset(uint8_t idKind) { return ble::kFixedLength + (HasBleId(idKind) ? ble::kIdLength : 0); }

// 10, 14 or 18.
constexpr size_t BleHeaderLength(uint8_t idKind, uint8_t decryptionStatus)
{
    return BleAuxOffset(idKind) + ble::kAuxAndPhyLength + (HasBleMic(decryptionStatus) ? ble::kMicLength : 0);
}

// The header length that the payload's own bytes call for, or none when it
// ends before the bytes that decide it.
std::optional<size_t> HeaderLength(const uint8_t* payload, size_t length);

struct SnifferTime {
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t third = 0;
    uint64_t fourth = 0;  // low 40 bits
};

struct Ieee802154HeaderFields {
    bool withModeAndBand = false;  // frame kind 1 instead of 0
    uint8_t channel = 0;
    uint8_t mode = 0;  // with mode and band only
    uint8_t band = 0;  // with mode and band only
    uint8_t lqi = 0;
    SnifferTime time;
};

struct BleHeaderFields {
    uint8_t side = kSideUnknown;
    uint8_t channel = 0;  // BLE channel index
    int8_t rssi = 0;      // dBm
    uint8_t counter = 0;
    uint8_t crcStatus = kCrcOk;
    uint8_t decryptionStatus = kUnencrypted;
    uint8_t idKind = kIdKindNone;
    uint8_t id = 0;            // with idKind 0 or 1
    uint32_t idParameter = 0;  // 24 bits, with idKind 0 or 1
    uint8_t auxByte = 0;
    uint8_t phy = kPhy1M;
    std::optional<uint32_t> mic;  // written, and read, exactly when decryptionStatus is 1
};

struct AdapterHeader {
    Layout layout = Layout::kIeee802154;
    size_t radioOffset = 0;             // the header's length
    Ieee802154HeaderFields ieee802154;  // both 802.15.4 layouts
    BleHeaderFields ble;                // the BLE layout
};

// Reads the header of a payload (the bytes after the EtherType); none when
// the payload ends before the header does.
std::optional<AdapterHeader> ParseAdapterHeader(const uint8_t* payload, size_t length);

// Payloads: the header from the fields, then the radio frame. A BLE header
// gets a MIC (0 if none is given) exactly when its decryption status is 1.
Bytes Ieee802154Payload(const Ieee802154HeaderFields& fields, const Bytes& radioFrame);
Bytes BlePayload(const BleHeaderFields& fields, const Bytes& radioFrame);

}  // namespace oaiformat

#endif
