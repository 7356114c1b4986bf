// SPDX-License-Identifier: BSD-3-Clause
// The btle_rf pseudo-header built from BLE adapter headers: channel map,
// flags for each flavour, and the coding indicator of the coded PHY.
#include "btle_rf.h"

#include <gtest/gtest.h>

namespace oaiformat {
namespace {

// Checks how a BLE adapter header becomes a btle_rf packet, from the single parts up to the whole.
// The channel map, the flag word and the choice of flavour are tested on their own first; Packet
// then builds complete packets, whose header, coding indicator and radio frame are compared byte
// by byte. Expected flags are put together from the named constants here, and the two bits of
// kAlways belong to each of them. Most differences between rows come from the flavour, since the
// 3.2 form has no PDU type, PHY or coding indicator.
constexpr uint16_t kAlways = btlerf::kFlagDewhitened | btlerf::kFlagSignalPowerValid;
constexpr uint16_t kCrcChecked = btlerf::kFlagCrcChecked;
constexpr uint16_t kCrcValid = btlerf::kFlagCrcValid;
// These three go together except for periodic packets in the later flavour, where the two MIC bits
// carry the aux type and kFlagDecrypted stands alone.
constexpr uint16_t kDecryptedFlags = btlerf::kFlagDecrypted | btlerf::kFlagMicChecked | btlerf::kFlagMicValid;

// The shift is done in int, so the result is cast back to 16 bits. Type 0 adds no bits, which is
// why the advertising rows leave it out.
constexpr uint16_t PduType(uint16_t type) { return static_cast<uint16_t>(type << btlerf::kPduTypeShift); }
constexpr uint16_t Phy(uint16_t phy) { return static_cast<uint16_t>(phy << btlerf::kPhyShift); }
constexpr uint16_t kAuxSyncInd = btlerf::kAuxSyncInd << btlerf::kAuxTypeShift;

// The three advertising channels sit among the data channels: 37 goes to 0, 38 to 12 and 39 to 39.
// So indexes 0 to 10 move up by one and 11 to 36 by two; the cases take both ends of each range.
// An index of 40 or more comes back unchanged.
TEST(BtleRfChannel, MapsChannelIndexToRfChannel)
{
    const std::pair<uint8_t, uint8_t> cases[] = {
        {37, 0}, {0, 1}, {10, 11}, {38, 12}, {11, 13}, {20, 22}, {36, 38}, {39, 39}, {40, 40}, {255, 255},
    };
    for (const auto& [index, rf] : cases)
        EXPECT_EQ(BtleRfChannel(index), rf) << "index " << int(index);
}

// Forty indexes that give forty different results below 40 must cover all of them, so no separate
// check for gaps is needed.
TEST(BtleRfChannel, EveryRfChannelIsReachedOnce)
{
    bool seen[40] = {};
    for (uint8_t index = 0; index < 40; ++index) {
        const uint8_t rf = BtleRfChannel(index);
        // Has to stop the test, because rf is used as an index into seen on the next line.
        ASSERT_LT(rf, 40);
        EXPECT_FALSE(seen[rf]) << "rf " << int(rf);
        seen[rf] = true;
    }
}

// The header values that bear on the flags, with the flag word expected for each flavour. The text
// in what names the row when a check fails.
struct FlagCase {
    const char* what;
    uint8_t side, idKind, crcStatus, decryptionStatus, phy;
    uint16_t flags34;  // 3.4 and later
    uint16_t flags32;  // 3.2
};

// Side matters just for a connection: master gives PDU type 2 and slave 3, while side 1 or a
// missing connection gives 0. Periodic packets are type 1 whatever the side. Both coded PHYs share
// value 2 and an unknown PHY becomes 3. A CRC status outside the known values, such as 7, sets
// neither CRC bit.
const FlagCase kFlagCases[] = {
    {"advertising", kSideUnknown, kIdKindNone, kCrcOk, kUnencrypted, kPhy1M, kAlways | kCrcChecked | kCrcValid,
     kAlways | kCrcChecked | kCrcValid},
    {"crc failed", kSideUnknown, kIdKindNone, kCrcFailed, kUnencrypted, kPhy1M, kAlways | kCrcChecked,
     kAlways | kCrcChecked},
    {"crc status unknown", kSideUnknown, 0x7F, 7, kUnencrypted, kPhy1M, kAlways, kAlways},
    {"master", kSideMaster, kIdKindConnection, kCrcOk, kUnencrypted, kPhy2M,
     kAlways | kCrcChecked | kCrcValid | PduType(2) | Phy(1), kAlways | kCrcChecked | kCrcValid},
    {"slave decrypted", kSideSlave, kIdKindConnection, kCrcOk, kDecrypted, kPhy1M,
     kAlways | kCrcChecked | kCrcValid | kDecryptedFlags | PduType(3),
     kAlways | kCrcChecked | kCrcValid | kDecryptedFlags},
    {"side 1 connection", kSide1, kIdKindConnection, kCrcOk, kUnableToDecrypt, kPhy1M,
     kAlways | kCrcChecked | kCrcValid, kAlways | kCrcChecked | kCrcValid},
    {"master without connection", kSideMaster, kIdKindNone, kCrcOk, kUnencrypted, kPhy1M,
     kAlways | kCrcChecked | kCrcValid, kAlways | kCrcChecked | kCrcValid},
    // Bits 12-13 of PDU type 1 say AUX_SYNC_IND, never MIC checked or valid.
    {"periodic", kSideSlave, kIdKindPeriodic, kCrcOk, kUnencrypted, kPhy1M,
     kAlways | kCrcChecked | kCrcValid | PduType(1) | kAuxSyncInd, kAlways | kCrcChecked | kCrcValid},
    {"periodic decrypted", kSideUnknown, kIdKindPeriodic, kCrcOk, kDecrypted, kPhy2M,
     kAlways | kCrcChecked | kCrcValid | btlerf::kFlagDecrypted | PduType(1) | kAuxSyncInd | Phy(1),
     kAlways | kCrcChecked | kCrcValid | kDecryptedFlags},
    {"periodic crc failed", kSideMaster, kIdKindPeriodic, kCrcFailed, kUnableToDecrypt, kPhyCoded125k,
     kAlways | kCrcChecked | PduType(1) | kAuxSyncInd | Phy(2), kAlways | kCrcChecked},
    {"coded S=8", kSideUnknown, kIdKindNone, kCrcOk, kUnencrypted, kPhyCoded125k,
     kAlways | kCrcChecked | kCrcValid | Phy(2), kAlways | kCrcChecked | kCrcValid},
    {"coded S=2", kSideUnknown, kIdKindNone, kCrcOk, kUnencrypted, kPhyCoded500k,
     kAlways | kCrcChecked | kCrcValid | Phy(2), kAlways | kCrcChecked | kCrcValid},
    {"phy unknown", kSideUnknown, kIdKindNone, kCrcOk, kUnencrypted, 4, kAlways | kCrcChecked | kCrcValid | Phy(3),
     kAlways | kCrcChecked | kCrcValid},
    {"decryption status unknown", kSideUnknown, kIdKindNone, kCrcOk, 0xFF, kPhy1M, kAlways | kCrcChecked | kCrcValid,
     kAlways | kCrcChecked | kCrcValid},
};

// Fields not set here, such as channel and RSSI, keep their defaults; the expected flags do not
// depend on them.
BleHeaderFields Fields(const FlagCase& c)
{
    BleHeaderFields fields;
    fields.side = c.side;
    fields.idKind = c.idKind;
    fields.crcStatus = c.crcStatus;
    fields.decryptionStatus = c.decryptionStatus;
    fields.phy = c.phy;
    return fields;
}

TEST(BtleRfFlags, FollowTheHeaderForEachFlavour)
{
    for (const FlagCase& c : kFlagCases) {
        EXPECT_EQ(BtleRfFlags(Fields(c), BtleRfFlavour::kWireshark34AndLater), c.flags34) << c.what;
        EXPECT_EQ(BtleRfFlags(Fields(c), BtleRfFlavour::kWireshark32), c.flags32) << c.what;
    }
}

// Major is compared before minor: 4.0 is later than 3.4 despite its smaller minor, and 2.6 is
// earlier despite its larger one. Releases before 3.2 get the 3.2 form.
TEST(BtleRfFlavour, ChosenByTheReleaseBuiltAgainst)
{
    EXPECT_EQ(BtleRfFlavourFor(3, 2), BtleRfFlavour::kWireshark32);
    EXPECT_EQ(BtleRfFlavourFor(3, 4), BtleRfFlavour::kWireshark34AndLater);
    EXPECT_EQ(BtleRfFlavourFor(4, 0), BtleRfFlavour::kWireshark34AndLater);
    EXPECT_EQ(BtleRfFlavourFor(4, 4), BtleRfFlavour::kWireshark34AndLater);
    EXPECT_EQ(BtleRfFlavourFor(4, 6), BtleRfFlavour::kWireshark34AndLater);
    EXPECT_EQ(BtleRfFlavourFor(5, 0), BtleRfFlavour::kWireshark34AndLater);
    EXPECT_EQ(BtleRfFlavourFor(2, 6), BtleRfFlavour::kWireshark32);
}

// The first four bytes are the access address of BLE advertising, 0x8E89BED6 sent low byte first.
// A coding indicator would go right behind them.
const Bytes kRadio = {0xD6, 0xBE, 0x89, 0x8E, 0x40, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// The buffer is filled with 0xEE so that a byte the writer leaves out shows up in the comparison
// instead of passing as zero. The writer is not told the buffer's size, so the length must be
// computed from the same fields, radio size and flavour.
Bytes Packet(const BleHeaderFields& fields, const Bytes& radio, BtleRfFlavour flavour)
{
    Bytes out(BtleRfPacketLength(fields, radio.size(), flavour), 0xEE);
    WriteBtleRfPacket(fields, radio.data(), radio.size(), flavour, out.data());
    return out;
}

// Channel index 38 is written as RF channel 12 and -60 as 0xC4. The flags are the last two of the
// ten header bytes, low byte first. CRC status is not set here, and its default counts as a good
// CRC.
TEST(BtleRfPacket, PseudoHeaderThenTheRadioFrame)
{
    BleHeaderFields fields;
    fields.channel = 38;
    fields.rssi = -60;
    fields.side = kSideMaster;
    fields.idKind = kIdKindConnection;
    fields.phy = kPhy2M;
    const uint16_t flags = kAlways | kCrcChecked | kCrcValid | PduType(2) | Phy(1);
    Bytes expected = {12, 0xC4, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8)};
    expected.insert(expected.end(), kRadio.begin(), kRadio.end());
    EXPECT_EQ(Packet(fields, kRadio, BtleRfFlavour::kWireshark34AndLater), expected);
}

TEST(BtleRfPacket, CodedPhyGetsItsCodingIndicatorAfterTheAccessAddress)
{
    struct Case {
        uint8_t phy;
        BtleRfFlavour flavour;
        // An empty value means that no byte is inserted, which differs from 0, the indicator for
        // the 125k PHY.
        std::optional<uint8_t> coding;
    };
    const Case cases[] = {
        {kPhyCoded125k, BtleRfFlavour::kWireshark34AndLater, 0},
        {kPhyCoded500k, BtleRfFlavour::kWireshark34AndLater, 1},
        {kPhy1M, BtleRfFlavour::kWireshark34AndLater, std::nullopt},
        {kPhy2M, BtleRfFlavour::kWireshark34AndLater, std::nullopt},
        {4, BtleRfFlavour::kWireshark34AndLater, std::nullopt},
        {kPhyCoded125k, BtleRfFlavour::kWireshark32, std::nullopt},
        {kPhyCoded500k, BtleRfFlavour::kWireshark32, std::nullopt},
    };
    for (const Case& c : cases) {
        BleHeaderFields fields;
        fields.phy = c.phy;
        const Bytes packet = Packet(fields, kRadio, c.flavour);
        Bytes radio(packet.begin() + kBtleRfHeaderLength, packet.end());
        // For the 500k PHY the expected bytes become D6 BE 89 8E 01 40 02 and so on, one longer
        // than kRadio. Without an indicator the radio frame must come through unchanged.
        Bytes expected = kRadio;
        if (c.coding)
            expected.insert(expected.begin() + kBtleAccessAddressLength, *c.coding);
        EXPECT_EQ(radio, expected) << "phy " << int(c.phy);
    }
}

// The indicator goes in after the fourth byte, so a frame of 0 to 3 bytes has no place for it and
// is copied as it is.
TEST(BtleRfPacket, RadioFrameShorterThanAnAccessAddressGetsNoCodingIndicator)
{
    BleHeaderFields fields;
    fields.phy = kPhyCoded125k;
    for (size_t length = 0; length < kBtleAccessAddressLength; ++length) {
        const Bytes radio(kRadio.begin(), kRadio.begin() + static_cast<std::ptrdiff_t>(length));
        const Bytes packet = Packet(fields, radio, BtleRfFlavour::kWireshark34AndLater);
        EXPECT_EQ(Bytes(packet.begin() + kBtleRfHeaderLength, packet.end()), radio);
    }
    // Four bytes are just enough: the indicator is then the last byte of the packet, hence the 1
    // in the expected size.
    const Bytes accessAddressOnly(kRadio.begin(), kRadio.begin() + kBtleAccessAddressLength);
    EXPECT_EQ(Packet(fields, accessAddressOnly, BtleRfFlavour::kWireshark34AndLater).size(),
              kBtleRfHeaderLength + kBtleAccessAddressLength + 1);
}

}  // namespace
}  // namespace oaiformat
