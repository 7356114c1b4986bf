// SPDX-License-Identifier: BSD-3-Clause
// Parse and write of the three layouts, every field checked against bytes
// written out by hand, and every cut-short length of each.
#include "adapter_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace oaiformat {
namespace {

// Stands in for a radio frame behind a header, to show that parsing stops at the header's end and
// that writing carries the frame along.
const Bytes kRadio = {0xA1, 0xB2, 0xC3};

// Every field the layout has, by name, so a failure shows the field that differs.
std::string Describe(const AdapterHeader& h)
{
    // The unary plus prints a one-byte field as a number; without it the stream would write a
    // character. Just the half that belongs to the layout is described, and neither the layout nor
    // radioOffset appears, so the tests compare those themselves.
    std::ostringstream out;
    if (h.layout == Layout::kBle) {
        const BleHeaderFields& f = h.ble;
        out << "side " << +f.side << " channel " << +f.channel << " rssi " << +f.rssi << " counter " << +f.counter
            << " crc " << +f.crcStatus << " decryption " << +f.decryptionStatus << " idKind " << +f.idKind << " id "
            << +f.id << " idParameter " << f.idParameter << " aux " << +f.auxByte << " phy " << +f.phy << " mic ";
        // An absent MIC reads "none", which keeps it apart from a MIC of zero.
        if (f.mic)
            out << *f.mic;
        else
            out << "none";
    } else {
        const Ieee802154HeaderFields& f = h.ieee802154;
        out << "modeAndBand " << f.withModeAndBand << " channel " << +f.channel << " mode " << +f.mode << " band "
            << +f.band << " lqi " << +f.lqi << " time " << +f.time.first << "/" << +f.time.second << "/"
            << +f.time.third << "/" << f.time.fourth;
    }
    return out.str();
}

// Builds the expected header. radioOffset is not set here, so tests take the expected offset from
// the length of the case's bytes.
AdapterHeader Ieee802154(bool withModeAndBand, uint8_t channel, uint8_t mode, uint8_t band, uint8_t lqi,
                         SnifferTime time)
{
    AdapterHeader h;
    h.layout = withModeAndBand ? Layout::kIeee802154ModeBand : Layout::kIeee802154;
    h.ieee802154 = {withModeAndBand, channel, mode, band, lqi, time};
    return h;
}

AdapterHeader Ble(const BleHeaderFields& fields)
{
    AdapterHeader h;
    h.layout = Layout::kBle;
    h.ble = fields;
    return h;
}

// Pairs bytes with their meaning, so one entry serves the reading, cutting and writing tests
// alike.
struct LayoutCase {
    const char* name;
    Bytes header;  // the whole adapter header, without the radio frame
    AdapterHeader fields;  // what it reads as, every field written out
};

// The last part takes five bytes, low byte first: 123456 is 0x01E240 and appears as 40 E2 01 00
// 00. The second time has all 40 bits set, 2^40 - 1, which a reader that kept 32 bits would cut.
const SnifferTime kTime = {12, 30, 45, 123456};
const SnifferTime kTime40BitsSet = {12, 30, 45, 1099511627775u};

// One header of each layout and of each optional part, byte by byte. BLE
// fields: side, channel, RSSI, counter, CRC status, decryption status, idKind,
// ID, its 24-bit value, auxiliary byte, PHY, MIC. 802.15.4 fields: mode and
// band or not, channel, mode, band, LQI, sniffer time.
const LayoutCase kLayoutCases[] = {
    {"802154", {0x00, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00},
     Ieee802154(false, 11, 0, 0, 255, kTime)},
    {"802154_kind3", {0x03, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00},
     Ieee802154(false, 11, 0, 0, 255, kTime)},
    {"802154_kind255", {0xFF, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00},
     Ieee802154(false, 11, 0, 0, 255, kTime)},
    {"modeband", {0x01, 0x0D, 0xFD, 0x02, 0x32, 0x0C, 0x1E, 0x2D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     Ieee802154(true, 13, 0xFD, 2, 50, kTime40BitsSet)},
    {"ble_connection", {0x02, 0x03, 0x11, 0xC4, 0x07, 0x01, 0x00, 0x00, 0x68, 0x56, 0x34, 0x12, 0xAA, 0x03},
     Ble({kSideMaster, 0x11, -60, 7, kCrcOk, kUnencrypted, kIdKindConnection, 0x68, 0x123456, 0xAA, kPhyCoded500k, {}})},
    {"ble_connection_decrypted",
     {0x02, 0x03, 0x11, 0xC4, 0x07, 0x01, 0x01, 0x00, 0x68, 0x56, 0x34, 0x12, 0xAA, 0x03, 0x86, 0xC5, 0xD1, 0xB0},
     Ble({kSideMaster, 0x11, -60, 7, kCrcOk, kDecrypted, kIdKindConnection, 0x68, 0x123456, 0xAA, kPhyCoded500k, 0x86C5D1B0u})},
    {"ble_periodic_decrypted",
     {0x02, 0x04, 0x05, 0xA0, 0x08, 0x00, 0x01, 0x01, 0x21, 0x03, 0x02, 0x01, 0xBB, 0x02, 0x86, 0xC5, 0xD1, 0xB0},
     Ble({kSideSlave, 5, -96, 8, kCrcFailed, kDecrypted, kIdKindPeriodic, 0x21, 0x010203, 0xBB, kPhyCoded125k, 0x86C5D1B0u})},
    {"ble_no_id", {0x02, 0x00, 0x25, 0x7F, 0x09, 0x01, 0x02, 0x02, 0xCC, 0x00},
     Ble({kSideUnknown, 37, 127, 9, kCrcOk, kUnableToDecrypt, kIdKindNone, 0, 0, 0xCC, kPhy1M, {}})},
    {"ble_no_id_decrypted", {0x02, 0x01, 0x27, 0x80, 0x0A, 0x01, 0x01, 0xFF, 0xDD, 0x01, 0x01, 0x02, 0x03, 0x04},
     Ble({kSide1, 39, -128, 10, kCrcOk, kDecrypted, 0xFF, 0, 0, 0xDD, kPhy2M, 0x01020304u})},
};

// GoogleTest prints a case in test lists; its bytes would be a memory dump.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class AdapterHeaderLayout : public ::testing::TestWithParam<LayoutCase> {};

// Parsing and HeaderLength have to agree on where the frame starts, with more bytes following: 11
// for plain 802.15.4, 13 with mode and band, and 10, 14 or 18 for BLE, depending on the ID and the
// MIC.
TEST_P(AdapterHeaderLayout, RadioFrameBeginsWhereTheHeaderEnds)
{
    const LayoutCase& c = GetParam();
    Bytes payload = c.header;
    payload.insert(payload.end(), kRadio.begin(), kRadio.end());
    const auto header = ParseAdapterHeader(payload.data(), payload.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->layout, c.fields.layout);
    EXPECT_EQ(header->radioOffset, c.header.size());
    EXPECT_EQ(HeaderLength(payload.data(), payload.size()), c.header.size());
}

// In ble_connection the byte C4 reads as RSSI -60 and 56 34 12, low byte first, as 0x123456. The
// MIC goes the other way: 86 C5 D1 B0 reads as 0x86C5D1B0. First bytes 3 and 255 read as the plain
// 802.15.4 layout, like 0.
TEST_P(AdapterHeaderLayout, ReadsEveryField)
{
    const LayoutCase& c = GetParam();
    const auto header = ParseAdapterHeader(c.header.data(), c.header.size());
    ASSERT_TRUE(header);
    // Compared apart, because Describe leaves the layout out.
    EXPECT_EQ(header->layout, c.fields.layout);
    EXPECT_EQ(Describe(*header), Describe(c.fields));
}

TEST_P(AdapterHeaderLayout, EveryCutShortLengthReadsAsNone)
{
    const LayoutCase& c = GetParam();
    // Runs from 0 up to one byte short of the header, so a missing last byte, such as the end of a
    // MIC, has to be noticed too.
    for (size_t length = 0; length < c.header.size(); ++length)
        EXPECT_FALSE(ParseAdapterHeader(c.header.data(), length)) << "cut to " << length;
    // The other side of the boundary: the full header with nothing behind it is accepted.
    EXPECT_TRUE(ParseAdapterHeader(c.header.data(), c.header.size())) << "header alone, empty radio frame";
}

// Reads and writes back, so a field that is swapped or dropped on either side shows as a differing
// byte. Both 802.15.4 layouts go through one writer, which is handed the fields alone and so
// depends on the withModeAndBand that parsing has set.
TEST_P(AdapterHeaderLayout, WritingTheParsedFieldsGivesTheSameBytes)
{
    const LayoutCase& c = GetParam();
    Bytes payload = c.header;
    payload.insert(payload.end(), kRadio.begin(), kRadio.end());
    const AdapterHeader header = *ParseAdapterHeader(payload.data(), payload.size());
    Bytes written =
        header.layout == Layout::kBle ? BlePayload(header.ble, kRadio) : Ieee802154Payload(header.ieee802154, kRadio);
    // Frame kinds other than 1 and 2 are written as 0.
    if (header.layout == Layout::kIeee802154)
        written[0] = payload[0];
    EXPECT_EQ(written, payload);
}

// The case names become part of the test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, AdapterHeaderLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With idKind 2 at offset 7 there are no ID bytes, so 0xCC at offset 8 is already the auxiliary
// byte. A parser that expected an ID would take it for one.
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

// Decryption status is at offset 6 and idKind at offset 7, and both decide the length, so eight
// bytes are needed.
TEST(AdapterHeader, BleLengthIsUnknownUntilIdKindAndDecryptionStatusAreThere)
{
    const Bytes payload = {0x02, 0x00, 0x25, 0x7F, 0x09, 0x01, 0x01, 0x00};
    for (size_t length = 0; length < payload.size(); ++length)
        EXPECT_FALSE(HeaderLength(payload.data(), length)) << length;
    // 10 fixed bytes, 4 for the ID of a connection and 4 for the MIC of a decrypted frame make 18,
    // known although just 8 bytes are there.
    EXPECT_EQ(HeaderLength(payload.data(), payload.size()), 18u);
    EXPECT_EQ(HeaderLength(payload.data(), 1), std::nullopt);
    // An 802.15.4 header has a fixed length, so its first byte is enough.
    const Bytes kind0 = {0x00};
    EXPECT_EQ(HeaderLength(kind0.data(), 1), 11u);
}

// The decryption status, not the presence of a MIC, decides the length: 10 bytes when the frame
// could not be decrypted, although a MIC is set, and 14 when it was.
TEST(AdapterHeader, BleMicIsWrittenExactlyWhenDecrypted)
{
    BleHeaderFields fields;
    fields.idKind = kIdKindNone;
    fields.mic = 0x01020304;
    fields.decryptionStatus = kUnableToDecrypt;
    EXPECT_EQ(BlePayload(fields, {}).size(), 10u);
    fields.decryptionStatus = kDecrypted;
    EXPECT_EQ(BlePayload(fields, {}).size(), 14u);
    // Decrypted but without a MIC: four zero bytes fill its place, since a reader goes by the
    // status and would otherwise take the first four bytes of the radio frame.
    fields.mic.reset();
    const Bytes zeroMic = BlePayload(fields, {});
    EXPECT_EQ(Bytes(zeroMic.begin() + 10, zeroMic.end()), Bytes(4, 0));
}

struct EthernetCase {
    const char* name;
    // The length the frame is cut to, which may fall inside the Ethernet header.
    size_t length;
    uint8_t etherTypeHigh, etherTypeLow;
    bool adapterFrame;
};

// An Ethernet header has 14 bytes, with the EtherType high byte first at offsets 12 and 13.
TEST(AdapterFrame, IsTheBoardsEtherTypeBehindAWholeEthernetHeader)
{
    const EthernetCase cases[] = {
        {"header alone, empty payload", 14, 0xFF, 0xF1, true},
        {"with a payload", 20, 0xFF, 0xF1, true},
        {"one byte short of the header", 13, 0xFF, 0xF1, false},
        {"bytes swapped", 20, 0xF1, 0xFF, false},
        {"IPv6", 20, 0x86, 0xDD, false},
    };
    for (const EthernetCase& c : cases) {
        // At least 14 bytes at first, so both type bytes can be written; the resize then cuts. The
        // 13-byte case keeps 0xFF and loses 0xF1.
        Bytes frame(std::max<size_t>(c.length, 14), 0);
        frame[12] = c.etherTypeHigh;
        frame[13] = c.etherTypeLow;
        frame.resize(c.length);
        EXPECT_EQ(IsAdapterFrame(frame.data(), frame.size()), c.adapterFrame) << c.name;
    }
    // A null pointer has to be refused even when the length given would be enough.
    EXPECT_FALSE(IsAdapterFrame(nullptr, 20));
}

}  // namespace
}  // namespace oaiformat
