// SPDX-License-Identifier: BSD-3-Clause
#include "btle_rf.h"

#include <cstring>

namespace oaiformat {
namespace {

// Makes a btle_rf record from parsed BLE header fields and a radio frame. BtleRfFlags and
// BtleRfCodingIndicator decide what the chosen Wireshark flavour can read, and WriteBtleRfPacket
// lays out their results. The caller first gets the size from BtleRfPacketLength, with the same
// fields, length and flavour, and provides that much room. Both functions ask
// BtleRfCodingIndicator about the extra byte, which keeps size and contents in step.
uint16_t PduType(const BleHeaderFields& fields)
{
    if (fields.idKind == kIdKindPeriodic)
        return btlerf::kPduTypeAuxAdvertising;
    if (fields.idKind != kIdKindConnection)
        return btlerf::kPduTypeUnspecified;
    if (fields.side == kSideMaster)
        return btlerf::kPduTypeMasterToSlave;
    if (fields.side == kSideSlave)
        return btlerf::kPduTypeSlaveToMaster;
    return btlerf::kPduTypeUnspecified;
}

uint16_t Phy(uint8_t phy)
{
    switch (phy) {
    case kPhy1M:
        return btlerf::kPhy1M;
    case kPhy2M:
        return btlerf::kPhy2M;
    // Both coded rates share one PHY value; the coding indicator tells them apart.
    case kPhyCoded125k:
    case kPhyCoded500k:
        return btlerf::kPhyCoded;
    default:
        return btlerf::kPhyReserved;
    }
}

}  // namespace

uint8_t BtleRfChannel(uint8_t bleChannelIndex)
{
    // Channels 37, 38 and 39 lie at 2402, 2426 and 2480 MHz, which makes them RF channels 0, 12
    // and 39. The other indexes fill the gaps between them.
    switch (bleChannelIndex) {
    case 37:
        return 0;
    case 38:
        return 12;
    case 39:
        return 39;
    default:
        break;
    }
    // Indexes 0 to 10 become 1 to 11, past RF channel 0; 11 to 36 become 13 to 38, past 12 as
    // well.
    if (bleChannelIndex <= 10)
        return static_cast<uint8_t>(bleChannelIndex + 1);
    if (bleChannelIndex <= 36)
        return static_cast<uint8_t>(bleChannelIndex + 2);
    return bleChannelIndex;  // above 39: btle_rf shows it as illegal
}

uint16_t BtleRfFlags(const BleHeaderFields& fields, BtleRfFlavour flavour)
{
    uint16_t flags = btlerf::kFlagDewhitened | btlerf::kFlagSignalPowerValid;
    // Any other CRC status sets neither bit, so the CRC shows as not checked.
    if (fields.crcStatus == kCrcOk)
        flags |= btlerf::kFlagCrcChecked | btlerf::kFlagCrcValid;
    else if (fields.crcStatus == kCrcFailed)
        flags |= btlerf::kFlagCrcChecked;
    if (fields.decryptionStatus == kDecrypted)
        flags |= btlerf::kFlagDecrypted;
    if (flavour == BtleRfFlavour::kWireshark32) {
        if (fields.decryptionStatus == kDecrypted)
            flags |= btlerf::kFlagMicChecked | btlerf::kFlagMicValid;
        return flags;
    }
    // The type also decides who owns bits 12 and 13. AUX_SYNC_IND is 2 << 12 = 0x2000; with the
    // MIC bits added it would read as type 3, so a decrypted periodic frame gets no MIC flags.
    const uint16_t pduType = PduType(fields);
    // For an unencrypted Master frame at 2M with a good CRC: 0x0C03 so far, plus 2 << 7 (0x0100)
    // and 1 << 14 (0x4000), gives 0x4D03.
    flags |= static_cast<uint16_t>(pduType << btlerf::kPduTypeShift | Phy(fields.phy) << btlerf::kPhyShift);
    // Periodic advertising is carried by AUX_SYNC_IND.
    if (pduType == btlerf::kPduTypeAuxAdvertising)
        flags |= static_cast<uint16_t>(btlerf::kAuxSyncInd << btlerf::kAuxTypeShift);
    else if (fields.decryptionStatus == kDecrypted)
        flags |= btlerf::kFlagMicChecked | btlerf::kFlagMicValid;
    return flags;
}

std::optional<uint8_t> BtleRfCodingIndicator(const BleHeaderFields& fields, size_t radioLength, BtleRfFlavour flavour)
{
    if (flavour != BtleRfFlavour::kWireshark34AndLater || radioLength < kBtleAccessAddressLength)
        return std::nullopt;
    if (fields.phy == kPhyCoded125k)
        return btlerf::kCodingS8;
    if (fields.phy == kPhyCoded500k)
        return btlerf::kCodingS2;
    return std::nullopt;
}

size_t BtleRfPacketLength(const BleHeaderFields& fields, size_t radioLength, BtleRfFlavour flavour)
{
    return kBtleRfHeaderLength + radioLength + (BtleRfCodingIndicator(fields, radioLength, flavour) ? 1 : 0);
}

void WriteBtleRfPacket(const BleHeaderFields& fields, const uint8_t* radio, size_t radioLength, BtleRfFlavour flavour,
                       uint8_t* out)
{
    // Noise, access-address offenses and the reference access address are
    // not known: 0, their valid flags clear.
    std::memset(out, 0, kBtleRfHeaderLength);
    out[btlerf::kChannel] = BtleRfChannel(fields.channel);
    out[btlerf::kSignal] = static_cast<uint8_t>(fields.rssi);
    const uint16_t flags = BtleRfFlags(fields, flavour);
    out[btlerf::kFlags] = static_cast<uint8_t>(flags);
    out[btlerf::kFlags + 1] = static_cast<uint8_t>(flags >> 8);

    uint8_t* packet = out + kBtleRfHeaderLength;
    const std::optional<uint8_t> coding = BtleRfCodingIndicator(fields, radioLength, flavour);
    if (!coding) {
        // A frame of no bytes may come with a null pointer, which memcpy must not get.
        if (radioLength > 0)
            std::memcpy(packet, radio, radioLength);
        return;
    }
    // An indicator exists only for frames of at least four bytes, so this copy stays in bounds and
    // the subtraction below cannot wrap. A coded frame of 20 bytes becomes 10 + 4 + 1 + 16 = 31.
    std::memcpy(packet, radio, kBtleAccessAddressLength);
    packet[kBtleAccessAddressLength] = *coding;
    std::memcpy(packet + kBtleAccessAddressLength + 1, radio + kBtleAccessAddressLength,
                radioLength - kBtleAccessAddressLength);
}

}  // namespace oaiformat
