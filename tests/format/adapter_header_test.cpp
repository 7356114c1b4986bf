// SPDX-License-Identifier: BSD-3-Clause
// Parse and write of the three layouts, checked against bytes written out by
// hand, and every cut-short length of each.
#include "adapter_header.h"

#include <gtest/gtest.h>

namespace oaiformat {
namespace {

// Checks that adapter headers are read and written correctly, using fixed byte strings as the
// reference. Each row of kLayoutCases is parsed with these three bytes behind it as the radio
// frame, parsed again at each shorter length, and written back from the parsed fields. The
// separate tests below then pin down single field values, how early the header length is known,
// and when a MIC is written. No state is shared, so the tests can run in any order.
const Bytes kRadio = {0xA1, 0xB2, 0xC3};

// The size of header serves as the expected length, so a row states none. It is 11 bytes for plain
// 802.15.4 and 13 with mode and band; BLE takes 10, plus 4 for an id and 4 for a MIC.
struct LayoutCase {
    const char* name;
    Bytes header;  // the whole adapter header, without the radio frame
    Layout layout;
};

// One header of each layout and of each optional part, byte by byte.
const LayoutCase kLayoutCases[] = {
    {"802154", {0x00, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00}, Layout::kIeee802154},
    {"802154_kind3", {0x03, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00}, Layout::kIeee802154},
    {"802154_kind255", {0xFF, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00}, Layout::kIeee802154},
    {"modeband",
     {0x01, 0x0D, 0xFD, 0x02, 0x32, 0x0C, 0x1E, 0x2D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     Layout::kIeee802154ModeBand},
    {"ble_connection",
     {0x02, 0x03, 0x11, 0xC4, 0x07, 0x01, 0x00, 0x00, 0x68, 0x56, 0x34, 0x12, 0xAA, 0x03},
     Layout::kBle},
    {"ble_periodic_decrypted",
     {0x02, 0x04, 0x05, 0xA0, 0x08, 0x00, 0x01, 0x01, 0x21, 0x03, 0x02, 0x01, 0xBB, 0x02, 0x86, 0xC5, 0xD1, 0xB0},
     Layout::kBle},
    {"ble_no_id", {0x02, 0x00, 0x25, 0x7F, 0x09, 0x01, 0x02, 0x02, 0xCC, 0x00}, Layout::kBle},
    {"ble_no_id_decrypted",
     {0x02, 0x01, 0x27, 0x80, 0x0A, 0x01, 0x01, 0xFF, 0xDD, 0x01, 0x01, 0x02, 0x03, 0x04},
     Layout::kBle},
};

class AdapterHeaderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AdapterHeaderLayout, RadioFrameBeginsWhereTheHeaderEnds)
{
    const LayoutCase& c = GetParam();
    Bytes payload = c.header;
    payload.insert(payload.end(), kRadio.begin(), kRadio.end());
    const auto header = ParseAdapterHeader(payload.data(), payload.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->layout, c.layout);
    // For ble_connection the payload has 17 bytes and the radio frame must start at 14.
    // HeaderLength has to agree with the parser on this.
    EXPECT_EQ(header->radioOffset, c.header.size());
    EXPECT_EQ(HeaderLength(payload.data(), payload.size()), c.header.size());
}

TEST_P(AdapterHeaderLayout, EveryCutShortLengthReadsAsNone)
{
    const LayoutCase& c = GetParam();
    for (size_t length = 0; length < c.header.size(); ++length)
        EXPECT_FALSE(ParseAdapterHeader(c.header.data(), length)) << "cut to " << length;
    // The other side of the limit: one byte fewer fails, while the exact length passes with no
    // radio byte at all.
    EXPECT_TRUE(ParseAdapterHeader(c.header.data(), c.header.size())) << "header alone, empty radio frame";
}

TEST_P(AdapterHeaderLayout, WritingTheParsedFieldsGivesTheSameBytes)
{
    const LayoutCase& c = GetParam();
    Bytes payload = c.header;
    payload.insert(payload.end(), kRadio.begin(), kRadio.end());
    const AdapterHeader header = *ParseAdapterHeader(payload.data(), payload.size());
    // Both 802.15.4 layouts share one writer, which learns from the fields alone whether mode and
    // band are wanted. For kind 3 it writes 0 in the first byte, so that byte is copied back
    // before the comparison; the rest must match unaided.
    Bytes written =
        header.layout == Layout::kBle ? BlePayload(header.ble, kRadio) : Ieee802154Payload(header.ieee802154, kRadio);
    // Frame kinds other than 1 and 2 are written as 0.
    if (header.layout == Layout::kIeee802154)
        written[0] = payload[0];
    EXPECT_EQ(written, payload);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AdapterHeaderLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last five bytes are one little-endian number: 40 E2 01 00 00 is 0x01E240, or 123456.
TEST(AdapterHeader, ReadsEveryFieldOf802154)
{
    const Bytes payload = {0x00, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00};
    const auto header = ParseAdapterHeader(payload.data(), payload.size());
    ASSERT_TRUE(header);
    const Ieee802154HeaderFields& f = header->ieee802154;
    EXPECT_FALSE(f.withModeAndBand);
    EXPECT_EQ(f.channel, 11);
    EXPECT_EQ(f.lqi, 255);
    EXPECT_EQ(f.time.first, 12);
    EXPECT_EQ(f.time.second, 30);
    EXPECT_EQ(f.time.third, 45);
    EXPECT_EQ(f.time.fourth, 123456u);
}

// Mode and band stand between channel and LQI, which moves LQI from byte 2 to byte 4. Five 0xFF
// bytes give 2^40 - 1; a 32-bit field would cut that to 4294967295.
TEST(AdapterHeader, ReadsEveryFieldOfModeAndBand)
{
    const Bytes payload = {0x01, 0x0D, 0xFD, 0x02, 0x32, 0x0C, 0x1E, 0x2D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto header = ParseAdapterHeader(payload.data(), payload.size());
    ASSERT_TRUE(header);
    const Ieee802154HeaderFields& f = header->ieee802154;
    EXPECT_TRUE(f.withModeAndBand);
    EXPECT_EQ(f.channel, 13);
    EXPECT_EQ(f.mode, 0xFD);
    EXPECT_EQ(f.band, 2);
    EXPECT_EQ(f.lqi, 50);
    EXPECT_EQ(f.time.fourth, 1099511627775u);  // all 40 bits
}

// Byte orders differ within this header: the id parameter 56 34 12 is little-endian and reads
// 0x123456, while the MIC is taken in the order written. The RSSI byte 0xC4 is signed, 196 - 256 =
// -60.
TEST(AdapterHeader, ReadsEveryFieldOfBleWithIdAndMic)
{
    const Bytes payload = {0x02, 0x03, 0x11, 0xC4, 0x07, 0x01, 0x01, 0x00, 0x68,
                           0x56, 0x34, 0x12, 0xAA, 0x03, 0x86, 0xC5, 0xD1, 0xB0};
    const auto header = ParseAdapterHeader(payload.data(), payload.size());
    ASSERT_TRUE(header);
    const BleHeaderFields& f = header->ble;
    EXPECT_EQ(f.side, kSideMaster);
    EXPECT_EQ(f.channel, 0x11);
    EXPECT_EQ(f.rssi, -60);
    EXPECT_EQ(f.counter, 7);
    EXPECT_EQ(f.crcStatus, kCrcOk);
    EXPECT_EQ(f.decryptionStatus, kDecrypted);
    EXPECT_EQ(f.idKind, kIdKindConnection);
    EXPECT_EQ(f.id, 0x68);
    EXPECT_EQ(f.idParameter, 0x123456u);
    EXPECT_EQ(f.auxByte, 0xAA);
    EXPECT_EQ(f.phy, kPhyCoded500k);
    EXPECT_EQ(f.mic, 0x86C5D1B0u);
}

// Without an id the aux byte follows the id kind directly, at byte 8. The id then reads as 0, but
// the MIC is an empty optional, so a missing MIC can be told from one that is zero.
TEST(AdapterHeader, BleWithoutIdOrMicLeavesThemUnset)
{
    const Bytes payload = {0x02, 0x00, 0x25, 0x7F, 0x09, 0x01, 0x02, 0x02, 0xCC, 0x00};
    const auto header = ParseAdapterHeader(payload.data(), payload.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->ble.id, 0);
    EXPECT_EQ(header->ble.idParameter, 0u);
    EXPECT_EQ(header->ble.auxByte, 0xCC);
    EXPECT_FALSE(header->ble.mic);
}

TEST(AdapterHeader, BleLengthIsUnknownUntilIdKindAndDecryptionStatusAreThere)
{
    const Bytes payload = {0x02, 0x00, 0x25, 0x7F, 0x09, 0x01, 0x01, 0x00};
    // Decryption status and id kind are bytes 6 and 7, so eight bytes are needed. They then give
    // 10 + 4 + 4 = 18, although the header itself is not all there yet. A kind 0 header has a
    // fixed length, so its first byte is enough.
    for (size_t length = 0; length < payload.size(); ++length)
        EXPECT_FALSE(HeaderLength(payload.data(), length)) << length;
    EXPECT_EQ(HeaderLength(payload.data(), payload.size()), 18u);
    EXPECT_EQ(HeaderLength(payload.data(), 1), std::nullopt);
    const Bytes kind0 = {0x00};
    EXPECT_EQ(HeaderLength(kind0.data(), 1), 11u);
}

// The decryption status decides, not whether fields.mic is set: a MIC under another status is
// dropped, and a missing one under kDecrypted is written as four zero bytes. The radio frame is
// empty, so the sizes are those of the header.
TEST(AdapterHeader, BleMicIsWrittenExactlyWhenDecrypted)
{
    BleHeaderFields fields;
    fields.idKind = kIdKindNone;
    fields.mic = 0x01020304;
    fields.decryptionStatus = kUnableToDecrypt;
    EXPECT_EQ(BlePayload(fields, {}).size(), 10u);
    fields.decryptionStatus = kDecrypted;
    EXPECT_EQ(BlePayload(fields, {}).size(), 14u);
    fields.mic.reset();
    const Bytes zeroMic = BlePayload(fields, {});
    EXPECT_EQ(Bytes(zeroMic.begin() + 10, zeroMic.end()), Bytes(4, 0));
}

}  // namespace
}  // namespace oaiformat
