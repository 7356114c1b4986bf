// SPDX-License-Identifier: BSD-3-Clause
// The adapter header in each of its layouts, as tshark shows it (PDML: what
// each item shows and which bytes of the frame it covers), and the radio
// frame that reaches "wpan" or "btle_ex" behind it.
#include <cstring>
#include <string>
#include <vector>

#include "oaihdr_fixture.h"

namespace oaihdrtest {
namespace {

using OaihdrDissection = TsharkTest;

// Offsets in the PDML count from the start of the Ethernet frame.
int FramePos(int payloadOffset)
{
    // Payload offset 0 is the frame kind byte, at 14 in the frame; the channel of an 802.15.4
    // layout, at payload offset 1, is at 15.
    return kEthernetHeaderLength + payloadOffset;
}

// Hours, minutes and seconds take a byte each (0C 1E 2D is 12, 30, 45); the other five bytes are
// one little-endian number, here 0x1E240 = 123456.
const Bytes kGoldenTime = {0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00};
const std::string kGoldenTimeText = " Time: 12:30:45.123456";

// A failed ASSERT_NE leaves only this helper, not the test that called it. Tests that dereference
// Find themselves therefore assert first that the item is there.
void ExpectItem(const PdmlPacket& packet, const std::string& name, int payloadOffset, int size,
                const std::string& show)
{
    const PdmlItem* item = packet.Find(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->pos, FramePos(payloadOffset)) << name;
    EXPECT_EQ(item->size, size) << name;
    EXPECT_EQ(item->show, show) << name;
}

// One 802.15.4 layout and where its items stand, counted from the frame kind byte. The time
// follows headerBeforeTime directly, so timeAt equals its size.
struct Layout802154Case {
    const char* label;
    Bytes headerBeforeTime;  // frame kind up to and including the LQI
    int modeAt;              // -1: no mode and band items
    int lqiAt;
    int timeAt;
};

// Frame kind 1 alone has mode and band bytes between channel and LQI, which moves the LQI from 2
// to 4 and the time from 3 to 5.
const Layout802154Case k802154Layouts[] = {
    {"frame kind 0", {0x00, 0x0B, 0xFF}, -1, 2, 3},
    {"frame kind 1", {0x01, 0x0B, 0xFD, 0x0D, 0xFF}, 2, 4, 5},
    {"frame kind 3", {0x03, 0x0B, 0xFF}, -1, 2, 3},
    {"frame kind 255", {0xFF, 0x0B, 0xFF}, -1, 2, 3},
};

TEST_F(OaihdrDissection, Ieee802154LayoutsHandTheRadioFrameToWpan)
{
    std::vector<Bytes> frames;
    // Each frame gets its own sequence number, 0x50 to 0x53, so that a radio frame shown under the
    // wrong packet is noticed.
    uint8_t sequence = 0x50;
    for (const auto& c : k802154Layouts)
        frames.push_back(
            EthernetFrame(kOaiEthertype, c.headerBeforeTime + kGoldenTime + Ieee802154DataFrame(sequence++)));
    // The probe is loaded although no frame here is BLE, so the check below that "btle_probe" is
    // absent proves that 802.15.4 frames are not handed to it.
    const auto packets = DissectPdml(WithBtleProbe(), frames);
    ASSERT_EQ(packets.size(), frames.size());

    // Counts through the same numbers again; the loop below must advance it once per packet, in
    // the order in which the frames were built.
    sequence = 0x50;
    for (size_t i = 0; i < packets.size(); ++i) {
        const auto& c = k802154Layouts[i];
        const auto& p = packets[i];
        SCOPED_TRACE(c.label);
        // The protocol item's range is fixed for both 802.15.4 layouts.
        ExpectItem(p, "oaihdr", 1, 10, "");
        ExpectItem(p, "oaihdr.channel", 1, 1, "11");
        ExpectItem(p, "oaihdr.lqi", c.lqiAt, 1, "255");
        ExpectItem(p, "oaihdr.snftime", c.timeAt, 8, "0c:1e:2d:40:e2:01:00:00");
        ASSERT_TRUE(p.Has("oaihdr.snftime"));
        const std::string& timeText = p.Find("oaihdr.snftime")->showname;
        // Only the end is compared, so the text that stands before the time does not matter.
        EXPECT_TRUE(EndsWith(timeText, kGoldenTimeText)) << timeText;
        if (c.modeAt >= 0) {
            ExpectItem(p, "oaihdr.mode", c.modeAt, 1, "253");
            ExpectItem(p, "oaihdr.band", c.modeAt + 1, 1, "13");
        } else {
            EXPECT_FALSE(p.Has("oaihdr.mode"));
            EXPECT_FALSE(p.Has("oaihdr.band"));
        }
        for (const char* bleOnly : {"oaihdr.side", "oaihdr.rssi", "oaihdr.ble_phy", "btle_probe"})
            EXPECT_FALSE(p.Has(bleOnly)) << bleOnly;

        // wpan gets the whole radio frame: it starts where the header ends
        // and its FCS, over every byte to the end, checks out.
        const int radioAt = c.timeAt + 8;
        ASSERT_TRUE(p.Has("wpan"));
        EXPECT_EQ(p.Find("wpan")->pos, FramePos(radioAt));
        // The sequence number follows the two frame control bytes. For frame kind 0 the radio
        // frame starts at 3 + 8 = 11, so the number is at payload offset 13, and 0x50 shows as
        // decimal 80.
        ExpectItem(p, "wpan.seq_no", radioAt + 2, 1, std::to_string(sequence++));
        ASSERT_TRUE(p.Has("wpan.fcs"));
        EXPECT_NE(p.Find("wpan.fcs")->showname.find("(Correct)"), std::string::npos);
        EXPECT_FALSE(p.Has("_ws.malformed"));
    }
}

// The number after the point is five bytes, little-endian, and is printed without padding or
// limit. FF FF FF FF 00 gives 4294967295, the largest 32-bit value; 00 00 00 00 01 gives
// 4294967296, which a 32-bit read would lose; five FF give 1099511627775. Hours, minutes and
// seconds are not range-checked either, so 255 shows as it is.
TEST_F(OaihdrDissection, SnifferTimeText)
{
    struct Case {
        Bytes time;
        const char* show;
        const char* text;
    };
    const Case cases[] = {
        {kGoldenTime, "0c:1e:2d:40:e2:01:00:00", " Time: 12:30:45.123456"},
        {{0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, "01:02:03:ff:ff:ff:ff:00", " Time: 1:2:3.4294967295"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "00:00:00:00:00:00:00:01", " Time: 0:0:0.4294967296"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "ff:ff:ff:ff:ff:ff:ff:ff",
         " Time: 255:255:255.1099511627775"},
    };
    std::vector<Bytes> frames;
    for (const auto& c : cases)
        frames.push_back(EthernetFrame(kOaiEthertype, Bytes{0x00, 0x0B, 0xFF} + c.time + Ieee802154DataFrame(1)));
    // The frame kind 1 layout has its time two bytes later.
    frames.push_back(EthernetFrame(kOaiEthertype,
                                   Bytes{0x01, 0x0B, 0xFD, 0x0D, 0xFF} + cases[3].time + Ieee802154DataFrame(1)));
    const auto packets = DissectPdml(OaihdrOnly(), frames);
    ASSERT_EQ(packets.size(), frames.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        // There are five packets for four cases: the last one repeats the time of cases[3] in the
        // frame kind 1 layout.
        const Case& c = cases[i < 4 ? i : 3];
        const PdmlItem* time = packets[i].Find("oaihdr.snftime");
        ASSERT_NE(time, nullptr) << i;
        // The eight bytes show in the order in which they stand.
        EXPECT_EQ(time->show, c.show) << i;
        EXPECT_TRUE(EndsWith(time->showname, c.text)) << time->showname;
    }
}

// Copies the value as it lies in memory, so the expected bytes match a struct member on any host:
// 0x123456 is 56 34 12 00 on a little-endian one.
Bytes HostOrder(uint32_t value)
{
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// BleContext: channel, side, idKind, 0, idParameter (host order), auxByte,
// decryption status, CRC status, 0.
Bytes Context(uint8_t channel, uint8_t side, uint8_t idKind, uint32_t idParameter, uint8_t aux,
              uint8_t decryption, uint8_t crc)
{
    return Bytes{channel, side, idKind, 0} + HostOrder(idParameter) + Bytes{aux, decryption, crc, 0};
}

// Takes two hex digits at a time and puts a colon before each pair but the first: the bytes 25 01
// become "25:01", and no bytes give an empty string.
std::string ColonHex(const Bytes& bytes)
{
    std::string hex = HexText(bytes), s;
    for (size_t i = 0; i < hex.size(); i += 2)
        s += (i ? ":" : "") + hex.substr(i, 2);
    return s;
}

// One BLE layout with its expected items, at offsets from the frame kind byte. Without an ID the
// aux byte is at 8 and the PHY at 9. An ID puts four bytes in front of them, which moves them to
// 12 and 13. A MIC adds four more bytes after the PHY.
struct BleCase {
    const char* label;
    Bytes header;
    const char* idField;  // nullptr: no ID item
    int phyAt;
    int micAt;            // -1: no MIC
    // Equals the header's size, since the BLE frame follows it directly: 10, 14 or 18 bytes.
    int bleAt;
    // The length the protocol item shows, not the header's real size: 6, or 10 with a MIC. An ID
    // does not change it.
    int protocolLength;
    // The ID's last three bytes, read little-endian, become idParameter: AA 56 34 12 gives
    // 0x123456, and the leading AA is what the ID item shows. Without an ID it is 0.
    Bytes context;
    Bytes bleFrame;
};

// Header bytes 1..7: side, channel, RSSI, counter, CRC status, decryption
// status, idKind.
const BleCase kBleLayouts[] = {
    {"connection ID, unencrypted",
     {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x00, 0x00, 0xAA, 0x56, 0x34, 0x12, 0x99, 0x03},
     "oaihdr.connection_id", 13, -1, 14, 6, Context(0x25, 0x01, 0, 0x123456, 0x99, 0, 1), {0xB0, 'B', 'L', 'E'}},
    {"periodic ID, unencrypted",
     {0x02, 0x02, 0x26, 0xC4, 0x08, 0x00, 0x00, 0x01, 0xAB, 0xFF, 0xEE, 0xDD, 0x98, 0x00},
     "oaihdr.periodic_id", 13, -1, 14, 6, Context(0x26, 0x02, 1, 0xDDEEFF, 0x98, 0, 0), {0xB1, 'B', 'L', 'E'}},
    {"no ID",
     {0x02, 0x03, 0x27, 0xC4, 0x09, 0x01, 0x00, 0x02, 0x97, 0x01},
     nullptr, 9, -1, 10, 6, Context(0x27, 0x03, 2, 0, 0x97, 0, 1), {0xB2, 'B', 'L', 'E'}},
    {"idKind 0x80, unable to decrypt: no ID, no MIC",
     {0x02, 0x04, 0x28, 0xC4, 0x0A, 0x01, 0x02, 0x80, 0x96, 0x02},
     nullptr, 9, -1, 10, 6, Context(0x28, 0x04, 0x80, 0, 0x96, 2, 1), {0xB3, 'B', 'L', 'E'}},
    {"no ID, decrypted: MIC",
     {0x02, 0x00, 0x29, 0xC4, 0x0B, 0x01, 0x01, 0x02, 0x95, 0x03, 0xDE, 0xAD, 0xBE, 0xEF},
     nullptr, 9, 10, 14, 10, Context(0x29, 0x00, 2, 0, 0x95, 1, 1), {0xB4, 'B', 'L', 'E'}},
    {"connection ID, decrypted: ID and MIC",
     {0x02, 0x01, 0x2A, 0xC4, 0x0C, 0x01, 0x01, 0x00, 0xAC, 0x01, 0x00, 0x80, 0x94, 0x00, 0x01, 0x02, 0x03, 0x04},
     "oaihdr.connection_id", 13, 14, 18, 10, Context(0x2A, 0x01, 0, 0x800001, 0x94, 1, 1), {0xB5, 'B', 'L', 'E'}},
    {"whole header, empty BLE frame",
     {0x02, 0x01, 0x2B, 0xC4, 0x0D, 0x00, 0x00, 0x07, 0x93, 0x02},
     nullptr, 9, -1, 10, 6, Context(0x2B, 0x01, 7, 0, 0x93, 0, 0), {}},
};

// Checks the header items first, then what the probe reports of its input. The case with an empty
// BLE frame shows that btle_ex is called even when no bytes are left for it.
TEST_F(OaihdrDissection, BleLayoutsHandTheFrameAndContextToBtleEx)
{
    std::vector<Bytes> frames;
    for (const auto& c : kBleLayouts)
        frames.push_back(EthernetFrame(kOaiEthertype, c.header + c.bleFrame));
    const auto packets = DissectPdml(WithBtleProbe(), frames);
    ASSERT_EQ(packets.size(), frames.size());

    for (size_t i = 0; i < packets.size(); ++i) {
        const auto& c = kBleLayouts[i];
        const auto& p = packets[i];
        SCOPED_TRACE(c.label);
        ExpectItem(p, "oaihdr", 1, c.protocolLength, "");
        ExpectItem(p, "oaihdr.side", 1, 1, HexByte(c.header[1]));
        ExpectItem(p, "oaihdr.channel", 2, 1, std::to_string(c.header[2]));
        // All the layouts carry 0xC4, which as a signed byte is 196 - 256 = -60.
        ExpectItem(p, "oaihdr.rssi", 3, 1, "-60");
        ASSERT_TRUE(p.Has("oaihdr.counter"));
        EXPECT_EQ(p.Find("oaihdr.counter")->pos, FramePos(4));
        ExpectItem(p, "oaihdr.crc_status", 5, 1, HexByte(c.header[5]));
        ExpectItem(p, "oaihdr.decryption_status", 6, 1, HexByte(c.header[6]));
        for (const char* id : {"oaihdr.connection_id", "oaihdr.periodic_id"}) {
            // idField is tested for null first, because comparing a std::string with a null
            // pointer is undefined. The std::string makes this a comparison of text, not of
            // addresses.
            if (c.idField && std::string(id) == c.idField)
                ExpectItem(p, id, 8, 1, HexByte(c.header[8]));
            else
                EXPECT_FALSE(p.Has(id)) << id;
        }
        ExpectItem(p, "oaihdr.ble_phy", c.phyAt, 1, HexByte(c.header[c.phyAt]));
        if (c.micAt >= 0) {
            ASSERT_TRUE(p.Has("oaihdr.encrypted_mic"));
            EXPECT_EQ(p.Find("oaihdr.encrypted_mic")->pos, FramePos(c.micAt));
            EXPECT_EQ(p.Find("oaihdr.encrypted_mic")->size, 4);
            // Read big-endian.
            EXPECT_EQ(p.Find("oaihdr.encrypted_mic")->value,
                      HexText({c.header.begin() + c.micAt, c.header.begin() + c.micAt + 4}));
            // Puts the MIC together from its bytes, first byte highest: DE AD BE EF gives
            // 0xDEADBEEF. The shown text is parsed as hex, so its letter case and leading zeros do
            // not matter.
            const uint32_t mic = (uint32_t{c.header[c.micAt]} << 24) | (c.header[c.micAt + 1] << 16) |
                                 (c.header[c.micAt + 2] << 8) | c.header[c.micAt + 3];
            EXPECT_EQ(std::stoul(p.Find("oaihdr.encrypted_mic")->show, nullptr, 16), mic);
        } else {
            EXPECT_FALSE(p.Has("oaihdr.encrypted_mic"));
        }
        for (const char* layout802154Only : {"oaihdr.lqi", "oaihdr.snftime", "oaihdr.mode", "wpan"})
            EXPECT_FALSE(p.Has(layout802154Only)) << layout802154Only;

        // What btle_ex received: the buffer from the BLE frame's first byte to
        // the end, and the twelve bytes of the BleContext.
        ASSERT_TRUE(p.Has("btle_probe"));
        // The probe adds its length item at offset 0 of its buffer with size 0, so the item's
        // position tells where the buffer starts. For an empty BLE frame this is the only such
        // evidence, as there is no first byte to show.
        ExpectItem(p, "btle_probe.length", c.bleAt, 0, std::to_string(c.bleFrame.size()));
        if (c.bleFrame.empty())
            EXPECT_FALSE(p.Has("btle_probe.first_byte"));
        else
            ExpectItem(p, "btle_probe.first_byte", c.bleAt, 1, HexByte(c.bleFrame[0]));
        ASSERT_TRUE(p.Has("btle_probe.context"));
        // Compares all twelve bytes at once, including the two that Context sets to 0.
        EXPECT_EQ(p.Find("btle_probe.context")->show, ColonHex(c.context));
        EXPECT_FALSE(p.Has("_ws.malformed"));
    }
}

// Covers values with and without a text of their own, and both ends of the signed RSSI: 0x7F is
// 127 and 0x80 is -128. The two BLE frames are bare headers of ten bytes with no radio frame
// behind them, since only the header's items are looked at.
TEST_F(OaihdrDissection, ValueTextsAndSignedRssi)
{
    // Mode, band; side, RSSI, PHY.
    const std::vector<Bytes> frames = {
        EthernetFrame(kOaiEthertype, Bytes{0x01, 0x0B, 0xFE, 0xFE, 0xFF} + kGoldenTime + Ieee802154DataFrame(1)),
        EthernetFrame(kOaiEthertype, Bytes{0x01, 0x0B, 0xFD, 0x05, 0xFF} + kGoldenTime + Ieee802154DataFrame(1)),
        EthernetFrame(kOaiEthertype, Bytes{0x02, 0x00, 0x25, 0x7F, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03}),
        EthernetFrame(kOaiEthertype, Bytes{0x02, 0x05, 0x25, 0x80, 0x00, 0x02, 0x03, 0x02, 0x00, 0x04}),
    };
    const auto packets = DissectPdml(OaihdrOnly(), frames);
    ASSERT_EQ(packets.size(), frames.size());
    struct Expected {
        // Index into frames above; a new frame belongs at the end, or these numbers must be
        // changed with it.
        size_t packet;
        const char* field;
        const char* showname;
    };
    // Values without a text take libwireshark's own form; the plug-in adds none.
    const Expected expected[] = {
        {0, "oaihdr.mode", "Mode: UnknonwnO-QPSK (254)"},
        {0, "oaihdr.band", "Band: Unknown (254)"},
        {1, "oaihdr.mode", "Mode: O-QPSK (253)"},
        {1, "oaihdr.band", "Band: Unknown (5)"},
        {2, "oaihdr.side", "Side: Unknown (0x00)"},
        {2, "oaihdr.rssi", "RSSI: 127"},
        {2, "oaihdr.ble_phy", "PHY: 500kbps  (0x03)"},
        {2, "oaihdr.crc_status", "CRC Status: CRC failed (0x00)"},
        {2, "oaihdr.decryption_status", "Security Status: Unencrypted (0x00)"},
        {3, "oaihdr.side", "Side: Unknown (0x05)"},
        {3, "oaihdr.rssi", "RSSI: -128"},
        {3, "oaihdr.ble_phy", "PHY: Unknown (0x04)"},
        {3, "oaihdr.crc_status", "CRC Status: Unknown (0x02)"},
        {3, "oaihdr.decryption_status", "Security Status: Unknown (0x03)"},
    };
    for (const auto& e : expected) {
        const PdmlItem* item = packets[e.packet].Find(e.field);
        ASSERT_NE(item, nullptr) << e.packet << " " << e.field;
        // The whole line is compared, label and number included, so a change to a field's name or
        // its number base fails here too.
        EXPECT_EQ(item->showname, e.showname);
    }
}

}  // namespace
}  // namespace oaihdrtest
