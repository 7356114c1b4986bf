// SPDX-License-Identifier: BSD-3-Clause
// The record of LINKTYPE_BLUETOOTH_LE_LL_WITH_PHDR (256), which Wireshark
// decodes as "btle_rf": a 10-byte pseudo-header made from a BLE adapter
// header, then the radio frame. The radio frame is taken to be the
// link-layer packet as on air from the access address on, ending in the
// CRC-24 as transmitted.
//
//   0 RF channel (0-39, 2402 + 2k MHz) | 1 signal dBm | 2 noise dBm
//   | 3 access-address offenses | 4..7 reference access address
//   | 8..9 flags, little-endian | access address | [coding indicator] | PDU, CRC
#ifndef OAIFORMAT_BTLE_RF_H
#define OAIFORMAT_BTLE_RF_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "adapter_header.h"

namespace oaiformat {

constexpr size_t kBtleRfHeaderLength = 10;
constexpr size_t kBtleAccessAddressLength = 4;

namespace btlerf {
constexpr size_t kChannel = 0;
constexpr size_t kSignal = 1;
constexpr size_t kNoise = 2;
constexpr size_t kAccessAddressOffenses = 3;
constexpr size_t kReferenceAccessAddress = 4;
constexpr size_t kFlags = 8;

constexpr uint16_t kFlagDewhitened = 0x0001;
constexpr uint16_t kFlagSignalPowerValid = 0x0002;
constexpr uint16_t kFlagDecrypted = 0x0008;
constexpr uint16_t kFlagCrcChecked = 0x0400;
constexpr uint16_t kFlagCrcValid = 0x0800;
constexpr uint16_t kFlagMicChecked = 0x1000;
constexpr uint16_t kFlagMicValid = 0x2000;

constexpr int kPduTypeShift = 7;  // 3 bits
constexpr uint16_t kPduTypeUnspecified = 0;
constexpr uint16_t kPduTypeAuxAdvertising = 1;
constexpr uint16_t kPduTypeMasterToSlave = 2;
constexpr uint16_t kPduTypeSlaveToMaster = 3;

// With PDU type 1 the MIC bits carry the auxiliary PDU type instead
// (advertising is never encrypted).
constexpr int kAuxTypeShift = 12;  // 2 bits
constexpr uint16_t kAuxAdvInd = 0;
constexpr uint16_t kAuxChainInd = 1;
constexpr uint16_t kAuxSyncInd = 2;
constexpr uint16_t kAuxScanRsp = 3;

constexpr int kPhyShift = 14;  // 2 bits
constexpr uint16_t kPhy1M = 0;
constexpr uint16_t kPhy2M = 1;
constexpr uint16_t kPhyCoded = 2;
constexpr uint16_t kPhyReserved = 3;

constexpr uint8_t kCodingS8 = 0;
constexpr uint8_t kCodingS2 = 1;
}  // namespace btlerf

// Wireshark 3.4 added the PDU-type and PHY bits, the coding indicator and,
// for PDU type 1, the auxiliary PDU type in the MIC bits (3.4.10's tshark
// shows them so, as 4.0's to 4.6's do); 3.2 reads the PDU-type and PHY bits
// as reserved, bits 12-13 always as MIC checked and valid, and expects no
// indicator.
enum class BtleRfFlavour { kWireshark34AndLater, kWireshark32 };

constexpr BtleRfFlavour BtleRfFlavourFor(int major, int minor)
{
    return major > 3 || (major == 3 && minor >= 4) ? BtleRfFlavour::kWireshark34AndLater : BtleRfFlavour::kWireshark32;
}

// BLE channel index to RF channel; values above 39 pass unchanged.
uint8_t BtleRfChannel(uint8_t bleChannelIndex);

uint16_t BtleRfFlags(const BleHeaderFields& fields, BtleRfFlavour flavour);

// The coding indicator inserted after the access address, or none (not the
// coded PHY, Wireshark 3.2, or a radio frame shorter than an access address).
std::optional<uint8_t> BtleRfCodingIndicator(const BleHeaderFields& fields, size_t radioLength, BtleRfFlavour flavour);

size_t BtleRfPacketLength(const BleHeaderFields& fields, size_t radioLength, BtleRfFlavour flavour);

// Writes BtleRfPacketLength(...) bytes to out.
void WriteBtleRfPacket(const BleHeaderFields& fields, const uint8_t* radio, size_t radioLength, BtleRfFlavour flavour,
                       uint8_t* out);

}  // namespace oaiformat

#endif
