// SPDX-License-Identifier: BSD-3-Clause
// The plug-in as a tshark user meets it: columns, display filters, field and
// verbose output, BLE frames without a "btle_ex", and frames cut short.
#include <string>
#include <vector>

#include "oaihdr_fixture.h"

namespace oaihdrtest {
namespace {

using OaihdrOutput = TsharkTest;

// Frames are put together from an Ethernet header, one of the plug-in's headers and a payload,
// then dissected through the fixture, and the output is checked as text or as parsed PDML. Frame
// kinds 0 and 1 carry 802.15.4 here, and kind 2 carries BLE. The first tests use whole headers.
// The last two run one table of cut headers through both homes, once as PDML and once as summary
// lines, and expect a malformed packet that reaches no further dissector.
const Bytes kGoldenHeader = {0x00, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00};
// Read as channel 37 (0x25), RSSI -60 (0xC4 as a signed byte, 196 - 256), counter 0x07, connection
// ID 0xAA and PHY 0x03. The 0x00 before 0xAA is the idKind; four ID bytes follow it, which makes
// the header 14 bytes long.
const Bytes kBleHeader = {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x00, 0x00, 0xAA, 0x56, 0x34, 0x12, 0x99, 0x03};
const Bytes kBleFrame = {0xB0, 'B', 'L', 'E'};

// Frame kind 1 puts the mode and the band (0x0D, 13) between the channel and the LQI, so this
// header has 13 bytes against the 11 of frame kind 0.
Bytes ModeBandHeader(uint8_t mode)
{
    return {0x01, 0x0B, mode, 0x0D, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00};
}

// BLE frames without a "btle_ex" go to the data dissector, as they did before
// the plug-in could hand them to Wireshark's own btle_rf.
std::vector<std::string> WithBleFallbackOff(std::vector<std::string> args)
{
    args.insert(args.begin(), {"-o", "oaihdr.ble_fallback:FALSE"});
    return args;
}

bool Contains(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

TEST_F(OaihdrOutput, ProtocolColumnAndEmptyInfo)
{
    // The data dissector, which takes BLE frames here, leaves both columns
    // as the plug-in set them; wpan writes its own.
    const std::vector<Bytes> frames = {
        EthernetFrame(kOaiEthertype, kBleHeader + kBleFrame),
        EthernetFrame(kOaiEthertype, kGoldenHeader + Ieee802154DataFrame(7)),
    };
    const ProcessResult result = Dissect(
        OaihdrOnly(), frames, WithBleFallbackOff({"-T", "fields", "-e", "_ws.col.Protocol", "-e", "_ws.col.Info"}));
    // The fields are separated by tabs, so a line that ends in a tab is one with an empty Info
    // column.
    EXPECT_EQ(SplitLines(result.out),
              (std::vector<std::string>{"Frame Information\t", "IEEE 802.15.4\t" + ShownHere(Shown::kWpanDataInfo)}));
}

TEST_F(OaihdrOutput, DisplayFilters)
{
    const std::vector<Bytes> frames = {
        EthernetFrame(kOaiEthertype, kGoldenHeader + Ieee802154DataFrame(1)),
        EthernetFrame(kOaiEthertype, ModeBandHeader(0xFD) + Ieee802154DataFrame(2)),
        EthernetFrame(kOaiEthertype, ModeBandHeader(0xFE) + Ieee802154DataFrame(3)),
        EthernetFrame(kOaiEthertype, kBleHeader + kBleFrame),
        EthernetFrame(k802154Ethertype, Ieee802154DataFrame(5)),
        EthernetFrame(kOaiEthertype, ModeBandHeader(0xFD) + Ieee802154DataFrame(6)),
    };
    struct Case {
        const char* filter;
        std::vector<std::string> frameNumbers;
    };
    // Frame numbers start at 1. Frame 3 has mode 0xFE (254), so both spellings of mode 253 pick
    // just 2 and 6; frames 1 and 4 have no mode at all. Frame 5 has no plug-in header, which makes
    // it the one match of the last filter.
    const Case cases[] = {
        {"oaihdr", {"1", "2", "3", "4", "6"}},
        {"oaihdr.mode == 253", {"2", "6"}},
        {"oaihdr.mode == \"O-QPSK\"", {"2", "6"}},
        {"oaihdr.rssi == -60", {"4"}},
        {"wpan && !oaihdr", {"5"}},
    };
    for (const auto& c : cases) {
        const ProcessResult result =
            Dissect(OaihdrOnly(), frames, {"-Y", c.filter, "-T", "fields", "-e", "frame.number"});
        EXPECT_EQ(SplitLines(result.out), c.frameNumbers) << c.filter;
    }
}

TEST_F(OaihdrOutput, FieldValues)
{
    const std::vector<Bytes> frames = {
        EthernetFrame(kOaiEthertype, kGoldenHeader + Ieee802154DataFrame(1)),
        EthernetFrame(kOaiEthertype, kBleHeader + kBleFrame),
    };
    const ProcessResult result = Dissect(
        OaihdrOnly(), frames,
        {"-T", "fields", "-E", "separator=,", "-e", "oaihdr.channel", "-e", "oaihdr.lqi", "-e", "oaihdr.snftime",
         "-e", "oaihdr.side", "-e", "oaihdr.rssi", "-e", "oaihdr.counter", "-e", "oaihdr.connection_id", "-e",
         "oaihdr.ble_phy", "-e", "wpan.seq_no"});
    // An absent field leaves its place empty. The first line thus has six commas between the time
    // and the sequence number, around the five BLE fields; the second lacks the LQI, the sniffer
    // time and, at its end, the sequence number.
    EXPECT_EQ(SplitLines(result.out),
              (std::vector<std::string>{
                  "11,255,0c:1e:2d:40:e2:01:00:00,,,,,,1",
                  "37,,," + HexByte(0x01) + ",-60," + HexByte(0x07) + "," + HexByte(0xAA) + "," + HexByte(0x03) + ",",
              }));
}

TEST_F(OaihdrOutput, VerboseTree)
{
    const std::vector<Bytes> frames = {EthernetFrame(kOaiEthertype, kGoldenHeader + Ieee802154DataFrame(1))};
    const ProcessResult result = Dissect(OaihdrOnly(), frames, {"-V", "-O", "oaihdr"});
    const std::vector<std::string> lines = SplitLines(result.out);
    std::vector<std::string> header;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (*it == "Orvanta Adapter Information") {
            // Takes the lines indented by four blanks under the protocol's title and stops at the
            // first that is not, so a following protocol's lines are left out.
            for (auto sub = it + 1; sub != lines.end() && sub->rfind("    ", 0) == 0; ++sub)
                header.push_back(*sub);
        }
    }
    ASSERT_EQ(header.size(), 3u) << result.out;
    EXPECT_EQ(header[0], "    Channel: 11");
    EXPECT_EQ(header[1], "    LQI: 255");
    // The EUI-64 text before " Time:" is libwireshark's.
    EXPECT_EQ(header[2].rfind("    Sniffer Time: 0c:1e:2d:40:e2:01:00:00", 0), 0u) << header[2];
    // The clock time comes from the header's bytes: 0x0C, 0x1E and 0x2D are 12:30:45, and 40 e2 01
    // 00 read with the low byte first is 0x0001E240, or 123456 microseconds.
    EXPECT_TRUE(EndsWith(header[2], " Time: 12:30:45.123456")) << header[2];
}

TEST_F(OaihdrOutput, WithoutBtleExAndFallbackOffBleFramesShowAsData)
{
    const std::vector<Bytes> frames = {
        EthernetFrame(kOaiEthertype, kBleHeader + kBleFrame),
        EthernetFrame(kOaiEthertype, Bytes{0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x01, 0x02, 0x99, 0x03, 0xDE, 0xAD,
                                           0xBE, 0xEF} + kBleFrame),
        EthernetFrame(kOaiEthertype, kGoldenHeader + Ieee802154DataFrame(9)),
    };
    const auto packets = ParsePdml(Dissect(OaihdrOnly(), frames, WithBleFallbackOff({"-T", "pdml"})).out);
    ASSERT_EQ(packets.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(packets[i].Has("btle_rf")) << i;
        const PdmlItem* data = packets[i].Find("data.data");
        ASSERT_NE(data, nullptr) << i;
        // Both BLE headers are 14 bytes long: the first has four ID bytes and no MIC, the second
        // no ID but a four-byte MIC. The data has to start right behind either.
        EXPECT_EQ(data->pos, kEthernetHeaderLength + 14) << i;
        EXPECT_EQ(data->value, HexText(kBleFrame)) << i;
        EXPECT_FALSE(packets[i].Has("btle_probe"));
        EXPECT_FALSE(packets[i].Has("_ws.malformed"));
    }
    // 802.15.4 frames go on as ever.
    ASSERT_TRUE(packets[2].Has("wpan.seq_no"));
    EXPECT_EQ(packets[2].Find("wpan.seq_no")->show, "9");
}

struct CutShort {
    const char* label;
    Bytes payload;
};

// The row order matters: results are matched to rows by index, and the empty payload has to stay
// first for the check on packets[0]. The other rows end inside a header; frame kind 0, for
// example, needs 11 bytes and has 10 in its "one byte short" row, and frame kind 1 has 12 of 13.
const CutShort kCutShort[] = {
    {"empty payload", {}},
    {"frame kind 0 cut in the sniffer time", {0x00, 0x0B, 0xFF, 0x0C, 0x1E}},
    {"frame kind 0 one byte short", {0x00, 0x0B, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00}},
    {"frame kind 1 one byte short", {0x01, 0x0B, 0xFD, 0x0D, 0xFF, 0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00}},
    {"BLE cut before the idKind", {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x00}},
    {"BLE without ID cut before the auxiliary byte", {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x00, 0x02}},
    {"BLE cut in the ID parameter", {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x00, 0x00, 0xAA, 0x56, 0x34}},
    {"BLE cut before the PHY", {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x00, 0x00, 0xAA, 0x56, 0x34, 0x12, 0x99}},
    {"BLE cut in the MIC", {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x01, 0x02, 0x99, 0x03, 0xDE, 0xAD}},
    {"BLE with ID cut in the MIC",
     {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x01, 0x00, 0xAA, 0x56, 0x34, 0x12, 0x99, 0x03, 0xDE, 0xAD, 0xBE}},
};

std::vector<Bytes> CutShortFrames()
{
    std::vector<Bytes> frames;
    for (const auto& c : kCutShort)
        frames.push_back(EthernetFrame(kOaiEthertype, c.payload));
    return frames;
}

// With the test's "btle_ex" and with the fallback to btle_rf alike.
TEST_F(OaihdrOutput, CutShortHeadersAreMalformedAndNotHandedOn)
{
    for (const TsharkHome* home : {&WithBtleProbe(), &OaihdrOnly()}) {
        SCOPED_TRACE(home == &OaihdrOnly() ? "btle_rf fallback" : "btle_ex probe");
        const auto packets = DissectPdml(*home, CutShortFrames());
        ASSERT_EQ(packets.size(), std::size(kCutShort));
        for (size_t i = 0; i < packets.size(); ++i) {
            const auto& p = packets[i];
            SCOPED_TRACE(kCutShort[i].label);
            // Has to be an assertion, because Find on the next line would return null for a packet
            // without this item.
            ASSERT_TRUE(p.Has("_ws.malformed"));
            EXPECT_EQ(p.Find("_ws.malformed")->showname, "[Malformed Packet: OAI]");
            for (const char* handedOn : {"wpan", "btle_probe", "btle_rf", "btle", "data.data"})
                EXPECT_FALSE(p.Has(handedOn)) << handedOn;
        }
        // Nothing to show from an empty payload.
        EXPECT_FALSE(packets[0].Has("oaihdr"));
    }
}

TEST_F(OaihdrOutput, CutShortHeadersInSummaryOutput)
{
    // One line a frame and no tree: here only the reads end the dissection.
    for (const TsharkHome* home : {&WithBtleProbe(), &OaihdrOnly()}) {
        SCOPED_TRACE(home == &OaihdrOnly() ? "btle_rf fallback" : "btle_ex probe");
        const ProcessResult result =
            Dissect(*home, CutShortFrames(), {"-o", "gui.column.format:\"Protocol\",\"%p\",\"Info\",\"%i\""});
        const auto lines = SplitLines(result.out);
        ASSERT_EQ(lines.size(), std::size(kCutShort)) << result.out;
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(kCutShort[i].label);
            // The Protocol text must be there even for the empty payload, so the plug-in has to
            // set it before its first read can fail.
            EXPECT_TRUE(Contains(lines[i], "Frame Information")) << lines[i];
            EXPECT_TRUE(Contains(lines[i], "[Malformed Packet]")) << lines[i];
            EXPECT_FALSE(Contains(lines[i], "BTLE_PROBE")) << lines[i];
            EXPECT_FALSE(Contains(lines[i], "LE LL")) << lines[i];
        }
    }
}

}  // namespace
}  // namespace oaihdrtest
