// SPDX-License-Identifier: BSD-3-Clause
// BLE frames without a "btle_ex": the plug-in hands them to Wireshark's own
// btle_rf behind a pseudo-header made from the adapter header. Checked in
// what btle_rf and btle show for a table of frames; and that a "btle_ex", or
// the preference turned off, keeps the earlier hand-offs.
#include <optional>
#include <string>
#include <vector>

#include "adapter_header.h"
#include "board_ethernet.h"
#include "oaihdr_fixture.h"
#include "radio_frames.h"

namespace oaihdrtest {
namespace {

using namespace oaiformat;
using namespace boardframes;

using OaihdrBleFallback = TsharkTest;

const uint8_t kAdvertiser[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0xC6};
const uint8_t kInitiator[6] = {0x66, 0x77, 0x88, 0x99, 0xAA, 0xDB};
const uint32_t kConnectionAccessAddress = 0x50654C2B;
const uint32_t kConnectionCrcInitial = 0x123456;
const uint32_t kPeriodicAccessAddress = 0x71764129;

Bytes AdvInd() { return BleAdvertisingIndication(kAdvertiser, {0x02, 0x01, 0x06}); }
Bytes ConnectInd()
{
    return BleConnectIndication(kInitiator, kAdvertiser, kConnectionAccessAddress, kConnectionCrcInitial);
}
// An ATT Read Request of handle 3 in one L2CAP frame.
Bytes DataPdu()
{
    return BleDataPdu(kConnectionAccessAddress, kConnectionCrcInitial, {0x03, 0x00, 0x04, 0x00, 0x0A, 0x03, 0x00});
}
Bytes PeriodicPdu() { return BlePeriodicPdu(kPeriodicAccessAddress, kConnectionCrcInitial, {0x02, 0x01, 0x06}); }

Bytes Spoilt(Bytes packet)
{
    CorruptBleCrc(packet);
    return packet;
}

BleHeaderFields Header(uint8_t channel, uint8_t side, uint8_t idKind, uint8_t phy = kPhy1M, uint8_t crcStatus = kCrcOk,
                       uint8_t decryptionStatus = kUnencrypted)
{
    BleHeaderFields fields;
    fields.channel = channel;
    fields.side = side;
    fields.idKind = idKind;
    fields.phy = phy;
    fields.crcStatus = crcStatus;
    fields.decryptionStatus = decryptionStatus;
    fields.rssi = static_cast<int8_t>(-40 - channel);
    fields.idParameter = kConnectionCrcInitial;
    if (HasBleMic(decryptionStatus))
        fields.mic = 0x86C5D1B0;
    return fields;
}

// Three flag bits as set (1) or clear (0), e.g. "101".
using Bits3 = const char*;

struct BleCase {
    const char* label;
    BleHeaderFields header;
    Bytes radio;
    // What btle_rf and btle show.
    int rfChannel;
    int pduType;  // btle_rf.pdu_type
    int phy;      // btle_rf.phy
    std::optional<int> codingIndicator;
    std::optional<int> advertisingPduType;  // advertising channel PDUs only
    const char* accessAddress;
    bool crcIncorrect;
    // Flag bits 3, 12 and 13: decrypted, and MIC checked and valid, or for
    // auxiliary advertising the AUX PDU type.
    Bits3 decryptedAndMic;
    // How the columns begin: btle's protocol and Info, or those of what it
    // handed on (the direction taken from the PDU type).
    const char* columns;
};

const std::vector<BleCase>& Cases()
{
    // label, header, radio frame; RF channel, PDU type, PHY, coding indicator,
    // advertising PDU type, access address, Incorrect CRC, decrypted and MIC
    // flags, columns.
    // One case a row:
    // clang-format off
    static const std::vector<BleCase> cases = {
        {"ADV_IND on 37", Header(37, kSideUnknown, kIdKindNone), AdvInd(),
         0, 0, 0, {}, 0, "0x8e89bed6", false, "000", "LE LL\tADV_IND"},
        {"ADV_IND on 38", Header(38, kSideUnknown, kIdKindNone), AdvInd(),
         12, 0, 0, {}, 0, "0x8e89bed6", false, "000", "LE LL\tADV_IND"},
        {"ADV_IND on 39", Header(39, kSideUnknown, kIdKindNone), AdvInd(),
         39, 0, 0, {}, 0, "0x8e89bed6", false, "000", "LE LL\tADV_IND"},
        {"CONNECT_IND", Header(37, kSideUnknown, 0xFF), ConnectInd(),
         0, 0, 0, {}, 5, "0x8e89bed6", false, "000", "LE LL\tCONNECT_IND"},
        {"data master to slave, channel 0", Header(0, kSideMaster, kIdKindConnection), DataPdu(),
         1, 2, 0, {}, {}, "0x50654c2b", false, "000", "ATT\tSent Read Request"},
        {"data slave to master, channel 17", Header(17, kSideSlave, kIdKindConnection), DataPdu(),
         19, 3, 0, {}, {}, "0x50654c2b", false, "000", "ATT\tRcvd Read Request"},
        {"data master to slave, channel 36", Header(36, kSideMaster, kIdKindConnection), DataPdu(),
         38, 2, 0, {}, {}, "0x50654c2b", false, "000", "ATT\tSent Read Request"},
        {"data, side 1", Header(10, kSide1, kIdKindConnection), DataPdu(),
         11, 0, 0, {}, {}, "0x50654c2b", false, "000", "ATT\tUnknownDirection Read Request"},
        {"data on 2M", Header(11, kSideSlave, kIdKindConnection, kPhy2M), DataPdu(),
         13, 3, 1, {}, {}, "0x50654c2b", false, "000", "ATT\tRcvd Read Request"},
        {"ADV_IND coded S=8", Header(37, kSideUnknown, kIdKindNone, kPhyCoded125k), AdvInd(),
         0, 0, 2, 0, 0, "0x8e89bed6", false, "000", "LE LL\tADV_IND"},
        {"data coded S=2", Header(5, kSideMaster, kIdKindConnection, kPhyCoded500k), DataPdu(),
         6, 2, 2, 1, {}, "0x50654c2b", false, "000", "ATT\tSent Read Request"},
        {"ADV_IND CRC failed", Header(38, kSideUnknown, kIdKindNone, kPhy1M, kCrcFailed), Spoilt(AdvInd()),
         12, 0, 0, {}, 0, "0x8e89bed6", true, "000", "LE LL\tADV_IND"},
        {"data CRC failed", Header(20, kSideMaster, kIdKindConnection, kPhy1M, kCrcFailed), Spoilt(DataPdu()),
         22, 2, 0, {}, {}, "0x50654c2b", true, "000", "ATT\tSent Read Request"},
        {"data decrypted", Header(3, kSideSlave, kIdKindConnection, kPhy1M, kCrcOk, kDecrypted), DataPdu(),
         4, 3, 0, {}, {}, "0x50654c2b", false, "111", "ATT\tRcvd Read Request"},
        {"data unable to decrypt",
         Header(4, kSideMaster, kIdKindConnection, kPhy1M, kCrcOk, kUnableToDecrypt), DataPdu(),
         5, 2, 0, {}, {}, "0x50654c2b", false, "000", "ATT\tSent Read Request"},
        // The AUX PDU type in bits 12-13 says AUX_SYNC_IND, whatever the
        // decryption status: advertising carries no MIC.
        {"periodic AUX_SYNC_IND", Header(25, kSideUnknown, kIdKindPeriodic), PeriodicPdu(),
         27, 1, 0, {}, 7, "0x71764129", false, "001", "LE LL\tAUX_SYNC_IND"},
        {"periodic decrypted", Header(26, kSideUnknown, kIdKindPeriodic, kPhy1M, kCrcOk, kDecrypted), PeriodicPdu(),
         28, 1, 0, {}, 7, "0x71764129", false, "101", "LE LL\tAUX_SYNC_IND"},
        {"periodic on 2M, CRC failed", Header(0, kSideMaster, kIdKindPeriodic, kPhy2M, kCrcFailed), Spoilt(PeriodicPdu()),
         1, 1, 1, {}, 7, "0x71764129", true, "001", "LE LL\tAUX_SYNC_IND"},
    };
    // clang-format on
    return cases;
}

std::vector<Bytes> Frames()
{
    std::vector<Bytes> frames;
    for (const BleCase& c : Cases())
        frames.push_back(BoardEthernetFrame(BlePayload(c.header, c.radio)));
    return frames;
}

std::string Shown(const PdmlPacket& packet, const std::string& name)
{
    const PdmlItem* item = packet.Find(name);
    return item ? item->show : "(absent)";
}

TEST_F(OaihdrBleFallback, BtleRfAndBtleShowWhatTheHeaderSays)
{
    const auto packets = DissectPdml(OaihdrOnly(), Frames());
    ASSERT_EQ(packets.size(), Cases().size());
    for (size_t i = 0; i < packets.size(); ++i) {
        const BleCase& c = Cases()[i];
        const PdmlPacket& p = packets[i];
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(p.Has("oaihdr"));
        EXPECT_FALSE(p.Has("data.data"));
        EXPECT_FALSE(p.Has("_ws.malformed"));
        EXPECT_EQ(Shown(p, "btle_rf.channel"), std::to_string(c.rfChannel));
        EXPECT_EQ(Shown(p, "btle_rf.signal_dbm"), std::to_string(int(c.header.rssi)));
        EXPECT_EQ(Shown(p, "btle_rf.flags.dewhitened"), Flag(true));
        EXPECT_EQ(Shown(p, "btle_rf.flags.signal_dbm_valid"), Flag(true));
        EXPECT_EQ(Shown(p, "btle_rf.flags.noise_dbm_valid"), Flag(false));
        EXPECT_EQ(Shown(p, "btle_rf.flags.reference_access_address_valid"), Flag(false));
        EXPECT_EQ(Shown(p, "btle_rf.flags.crc_checked"), Flag(true));
        EXPECT_EQ(Shown(p, "btle_rf.flags.crc_valid"), Flag(!c.crcIncorrect));
        const char* const bits[] = {"btle_rf.flags.decrypted", "btle_rf.flags.mic_checked", "btle_rf.flags.mic_valid"};
        for (size_t b = 0; b < std::size(bits); ++b)
            EXPECT_EQ(Shown(p, bits[b]), Flag(c.decryptedAndMic[b] == '1')) << bits[b];
        EXPECT_EQ(Shown(p, "btle_rf.pdu_type"), std::to_string(c.pduType));
        EXPECT_EQ(Shown(p, "btle_rf.phy"), std::to_string(c.phy));
        EXPECT_EQ(Shown(p, "btle.access_address"), c.accessAddress);
        EXPECT_EQ(Shown(p, "btle.coding_indicator"),
                  c.codingIndicator ? std::to_string(*c.codingIndicator) : "(absent)");
        EXPECT_EQ(Shown(p, "btle.advertising_header.pdu_type"),
                  c.advertisingPduType ? HexByte(static_cast<uint8_t>(*c.advertisingPduType)) : "(absent)");
        EXPECT_EQ(p.Has("btle.crc.incorrect"), c.crcIncorrect);
    }
}

TEST_F(OaihdrBleFallback, BtleFillsTheColumns)
{
    const ProcessResult result =
        Dissect(OaihdrOnly(), Frames(), {"-T", "fields", "-e", "_ws.col.Protocol", "-e", "_ws.col.Info"});
    const auto lines = SplitLines(result.out);
    ASSERT_EQ(lines.size(), Cases().size()) << result.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(Cases()[i].label);
        EXPECT_EQ(lines[i].rfind(Cases()[i].columns, 0), 0u) << lines[i];
    }
}

// Frames cut by the capture's snapshot length (as editcap -s 40 leaves them):
// btle finds the BLE frame cut by the capture, as wpan does an 802.15.4 one,
// never malformed.
TEST_F(OaihdrBleFallback, FramesCutByTheSnapshotLengthAreShownAsLimitedNotMalformed)
{
    constexpr int kSnapshot = 40;
    std::vector<Bytes> frames = Frames();
    frames.push_back(BoardEthernetFrame(Ieee802154Payload({}, Ieee802154DataFrame(1) + Bytes(30, 0x5A))));
    const auto packets = ParsePdml(Dissect(OaihdrOnly(), frames, {"-T", "pdml"}, kSnapshot).out);
    ASSERT_EQ(packets.size(), frames.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i < Cases().size() ? Cases()[i].label : "802.15.4");
        ASSERT_GT(frames[i].size(), size_t{kSnapshot});
        EXPECT_TRUE(packets[i].Has(i < Cases().size() ? "btle" : "wpan"));
        EXPECT_TRUE(packets[i].Has("_ws.short"));
        // L2CAP adds a hidden malformed mark of its own to a PDU cut so
        // short (as in a link-type-256 capture cut alike); shown is none.
        for (const PdmlItem& item : packets[i].items)
            EXPECT_FALSE(item.name == "_ws.malformed" && item.showname.rfind("[Malformed Packet", 0) == 0)
                << item.showname;
    }
}

TEST_F(OaihdrBleFallback, ABtleExKeepsItsHandOff)
{
    const auto packets = DissectPdml(WithBtleProbe(), Frames());
    ASSERT_EQ(packets.size(), Cases().size());
    for (size_t i = 0; i < packets.size(); ++i) {
        const BleCase& c = Cases()[i];
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(packets[i].Has("btle_probe"));
        EXPECT_EQ(Shown(packets[i], "btle_probe.length"), std::to_string(c.radio.size()));
        for (const char* other : {"btle_rf", "btle", "data.data"})
            EXPECT_FALSE(packets[i].Has(other)) << other;
    }
}

TEST_F(OaihdrBleFallback, PreferenceOffShowsData)
{
    const auto packets =
        ParsePdml(Dissect(OaihdrOnly(), Frames(), {"-o", "oaihdr.ble_fallback:FALSE", "-T", "pdml"}).out);
    ASSERT_EQ(packets.size(), Cases().size());
    for (size_t i = 0; i < packets.size(); ++i) {
        const BleCase& c = Cases()[i];
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(packets[i].Has("data.data"));
        EXPECT_EQ(packets[i].Find("data.data")->value, HexText(c.radio));
        EXPECT_FALSE(packets[i].Has("btle_rf"));
        EXPECT_FALSE(packets[i].Has("btle"));
    }
}

}  // namespace
}  // namespace oaihdrtest
