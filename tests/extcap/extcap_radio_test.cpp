// SPDX-License-Identifier: BSD-3-Clause
// The radio format in detail, each capture written for the release that
// decodes it, by stock tshark (the host's, and each release chroot's,
// testbed::Tested()): a simulated board's frames field by field, the SUN PHY
// TLV for each kind of band and mode code, the frames the format cannot
// carry, left out and counted, and captures of one radio that libpcap's
// tools read.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>

#include "adapter_header.h"
#include "btle_rf.h"
#include "extcap_bed.h"
#include "extcap_tshark_home.h"
#include "frame_port.h"
#include "release_differences.h"
#include "spawned_program.h"

namespace extcaptest {
namespace {

using namespace std::chrono_literals;
using oaihdrtest::Flag;

const std::string kBoard = "qavboard0";

// A data frame with short addresses and a (not checked here) two-byte FCS.
const Bytes kWpanFrame = {0x41, 0x88, 0x01, 0xCD, 0xAB, 0xFF, 0xFF,
                          0x01, 0x00, 0xAA, 0xBB, 0x12, 0x34};

Bytes ModeBandFrame(uint8_t channel, uint8_t band, uint8_t mode, uint8_t lqi) {
    oaiformat::Ieee802154HeaderFields fields;
    fields.withModeAndBand = true;
    fields.channel = channel;
    fields.band = band;
    fields.mode = mode;
    fields.lqi = lqi;
    return testbed::MakeEthernetFrame(oaiformat::kEtherType,
                                      oaiformat::Ieee802154Payload(fields, kWpanFrame));
}

// The program's live snapshot: what libpcap keeps of a frame.
constexpr uint32_t kLiveSnapshot = 4096;

// The frame with bytes added to its radio frame, to `length` in all.
Bytes Longer(Bytes frame, size_t length) {
    frame.resize(length, 0x33);
    return frame;
}

// tshark's arguments for the first occurrence of each field, a line a frame.
std::vector<std::string> FieldArguments(const std::string& file,
                                        const std::vector<std::string>& fields) {
    std::vector<std::string> args = {"-r", file, "-T", "fields", "-E", "occurrence=f"};
    for (const auto& field : fields) args.insert(args.end(), {"-e", field});
    return args;
}

// The program capturing the board in radio format into a file of the home,
// written for the release under test, as that release's Wireshark asks.
class RadioCapture {
public:
    RadioCapture(const ExtcapTsharkHome& home, const std::string& file)
        : home_(home),
          file_(file),
          program_(CaptureCommand(
                       "capbridge-" + kBoard, file,
                       {"--format", "radio", "--wireshark-release", testbed::Tested().release}),
                   BasicEnvironment()) {
        // The stream begins once the board's link is open.
        EXPECT_TRUE(WaitUntilWritten(file, 5s)) << program_.Err();
    }

    // Stops the capture (once `packets` records are written, when given);
    // its status.
    std::optional<int> Stop(std::optional<size_t> packets = std::nullopt) {
        if (packets) {
            WaitForPacketBlocks(file_, *packets, 5s);
            EXPECT_EQ(PacketBlocks(file_), *packets);
        }
        program_.Signal(SIGTERM);
        const auto status = program_.Wait(3s);
        err_ = program_.Err();
        EXPECT_TRUE(home_.home().Share(file_));
        return status;
    }
    const std::string& err() const { return err_; }

private:
    const ExtcapTsharkHome& home_;
    std::string file_;
    ChildProcess program_;
    std::string err_;
};

// Captures the frames, of which `written` go into the file.
struct RadioRun {
    std::optional<int> status;
    std::string err;
};

RadioRun CaptureRadio(const ExtcapTsharkHome& home, const std::string& file,
                      const std::vector<Bytes>& frames, size_t written) {
    testbed::TapPort port(kBoard);
    EXPECT_TRUE(port.ok());
    RadioCapture capture(home, file);
    for (const auto& frame : frames) EXPECT_TRUE(port.Write(frame));
    const auto status = capture.Stop(written);
    return {status, capture.err()};
}

// The simulator's whole cycle: both 802.15.4 layouts, BLE with every idKind
// and decryption status.
constexpr size_t kSimulatedFrames = 18;

using FrameDescription = std::map<std::string, std::string>;

// A simulated board's frames, captured in radio format until the file holds
// a whole cycle; what the simulator sent, each frame as it describes it. The
// capture begins where the program's link opened, somewhere in what was
// sent.
std::vector<FrameDescription> CaptureSimulatedBoard(const ExtcapTsharkHome& home,
                                             const std::string& file) {
    ChildProcess simulator(
        {BOARD_SIMULATOR, "--device", kBoard, "--rate", "100", "--verbose", "--seed", "11"},
        BasicEnvironment());
    RadioCapture capture(home, file);
    EXPECT_TRUE(WaitForPacketBlocks(file, kSimulatedFrames, 10s));
    simulator.Signal(SIGTERM);
    simulator.Wait(3s);
    EXPECT_EQ(capture.Stop(), 0) << capture.err();
    std::vector<FrameDescription> sent;
    for (const auto& line : Lines(simulator.Out()))
        if (line.rfind("frame=", 0) == 0) sent.push_back(Described(line));
    return sent;
}

// btle_rf's PDU type and PHY for the adapter header's idKind, side and PHY.
int PduType(const std::string& idKind, const std::string& side) {
    if (idKind == "1") return 1;
    if (idKind != "0") return 0;
    return side == "3" ? 2 : side == "4" ? 3 : 0;
}
int BtleRfPhy(int phy) { return phy == 0 ? 0 : phy == 1 ? 1 : phy <= 3 ? 2 : 3; }

struct SunCase {
    const char* name;
    uint8_t band, mode;
    const char* expected;  // ch_page, sun_band, sun_type, FSK-B mode as tshark shows them
    friend void PrintTo(const SunCase& c, std::ostream* out) { *out << c.name; }
};

// Where the header's codes are the standard's, the SUN PHY TLV carries them
// and the channel is on the SUN page; elsewhere neither is claimed.
const SunCase kSunCases[] = {
    {"Eu863Mode1", 4, 0, "9\t4\t1\t0"},     {"Eu863Mode3", 4, 2, "9\t4\t1\t4"},
    {"Us915Mode2", 7, 1, "9\t7\t1\t2"},     {"Japan920Mode4", 9, 3, "9\t9\t1\t6"},
    {"China470Mode2", 2, 1, "9\t2\t1\t1"},  {"China470Mode4", 2, 3, "0\t\t\t"},
    {"Band24GhzOqpsk", 13, 253, "0\t\t\t"}, {"AribMode", 9, 4, "0\t\t\t"},
    {"UnknownBand", 254, 0, "0\t\t\t"},     {"BandWithoutText", 5, 0, "0\t\t\t"},
};

// A namespace with one board, and a tshark home without the plug-in.
class ExtcapRadio : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root";
        if (!testbed::TsharkInstalled()) GTEST_SKIP() << "no tshark";
        ns_.emplace();
        ASSERT_TRUE(ns_->ok());
        ASSERT_TRUE(AddBoard(*ns_, kBoard));
        home_.emplace(false);
        ASSERT_TRUE(home_->ok());
    }

    std::optional<testbed::TestNamespace> ns_;
    std::optional<ExtcapTsharkHome> home_;
};

TEST_F(ExtcapRadio, SunPhyInformationWhereTheCodesMap) {
    const ExtcapTsharkHome& home = *home_;
    std::vector<Bytes> frames;
    for (size_t i = 0; i < std::size(kSunCases); ++i)
        frames.push_back(ModeBandFrame(static_cast<uint8_t>(i + 1), kSunCases[i].band,
                                       kSunCases[i].mode, static_cast<uint8_t>(100 + i)));
    const std::string file = home.home().Path("sun.pcapng");
    const auto run = CaptureRadio(home, file, frames, frames.size());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const auto decoded = home.home().Tshark({"-r", file,
                                             "-T", "fields",
                                             "-e", "wpan-tap.ch_num",
                                             "-e", "wpan-tap.lqi",
                                             "-e", "wpan-tap.fcs_type",
                                             "-e", "wpan-tap.ch_page",
                                             "-e", "wpan-tap.sun_band",
                                             "-e", "wpan-tap.sun_type",
                                             "-e", "wpan-tap.mode.fsk_b",
                                             "-e", "wpan.src16"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const auto rows = Lines(decoded.out);
    ASSERT_EQ(rows.size(), std::size(kSunCases)) << decoded.out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string common = std::to_string(i + 1) + "\t" + std::to_string(100 + i) + "\t1\t";
        EXPECT_EQ(rows[i], common + kSunCases[i].expected + "\t" + oaihdrtest::Hex(1, 2))
            << kSunCases[i].name;
    }
}

TEST_F(ExtcapRadio, FramesItCannotCarryAreLeftOutAndReported) {
    const ExtcapTsharkHome& home = *home_;
    const Bytes good = ModeBandFrame(11, 4, 0, 7);
    const Bytes goodBle = testbed::MakeEthernetFrame(
        oaiformat::kEtherType,
        oaiformat::BlePayload(oaiformat::BleHeaderFields{},
                              {0xD6, 0xBE, 0x89, 0x8E, 0x00, 0x00, 1, 2, 3}));
    const std::vector<Bytes> frames = {
        good,
        testbed::MakeEthernetFrame(oaiformat::kEtherType, {0, 11, 200, 1, 2}),  // header cut short
        testbed::MakeEthernetFrame(oaiformat::kEtherType,
                                   {2, 3, 37, 0xC4, 0, 1, 0}),            // BLE header cut short
        testbed::MakeEthernetFrame(oaiformat::kEtherType, {}),            // no header at all
        testbed::MakeEthernetFrame(oaiformat::kEtherType, Bytes(30, 7)),  // frame kind 7
        testbed::MakeEthernetFrame(0x0800, Bytes(30, 0x45)),              // no adapter frame
        goodBle,
        // Longer than the live snapshot, and as long as it: the radio packet
        // with its TAP header would not fit the snapshot the interfaces
        // announce.
        Longer(good, kLiveSnapshot + 904),
        Longer(good, kLiveSnapshot),
    };
    const std::string file = home.home().Path("left_out.pcapng");
    const auto run = CaptureRadio(home, file, frames, 2);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "counts are no error";
    // They go into each interface's statistics.
    StreamReader written(file);
    ASSERT_TRUE(written.ReadHeader(1s));
    while (written.Next(1s)) {
    }
    ASSERT_TRUE(written.EndsCleanly(1s));
    ASSERT_EQ(written.interfaces().size(), 2u);
    for (const auto& interface : written.interfaces()) {
        EXPECT_EQ(interface.received, frames.size());
        EXPECT_EQ(interface.delivered, 1u);
        EXPECT_EQ(interface.snapshotLength, kLiveSnapshot);
        EXPECT_EQ(interface.comment,
                  "9 frames received from Orvanta sniffer board (qavboard0), 0 dropped before; "
                  "7 frames left out of the radio capture: 3 cut short, 1 of an unknown frame "
                  "kind, 1 not adapter frames, 2 too long");
    }
    const auto decoded = home.home().Tshark({"-r", file, "-T", "fields", "-e", "frame.protocols"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const auto rows = Lines(decoded.out);
    ASSERT_EQ(rows.size(), 2u) << decoded.out;
    EXPECT_NE(rows[0].find("wpan-tap"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("btle_rf"), std::string::npos) << rows[1];
}

// tcpdump's packet lines (a link type it cannot decode adds lines of hex).
size_t PacketLines(const std::string& out) {
    size_t packets = 0;
    for (const auto& line : Lines(out)) packets += !line.empty() && std::isdigit(line[0]);
    return packets;
}

struct OneRadioCase {
    const char* name;
    std::vector<uint8_t> kinds;  // of the frames sent, in order
    bool oneRadio;
    friend void PrintTo(const OneRadioCase& c, std::ostream* out) { *out << c.name; }
};

class ExtcapRadioInLibpcapTools : public ExtcapRadio,
                                  public ::testing::WithParamInterface<OneRadioCase> {};

// A radio's interface comes with its first frame: a capture of one radio has
// one interface, which libpcap reads (tcpdump) and which converts to a pcap
// file (editcap); one of both radios stays pcapng. Each interface is named.
TEST_P(ExtcapRadioInLibpcapTools, OneRadioReadsInTcpdumpAndConvertsToPcap) {
    const ExtcapTsharkHome& home = *home_;
    const OneRadioCase& c = GetParam();
    std::vector<Bytes> frames;
    for (size_t i = 0; i < c.kinds.size(); ++i)
        frames.push_back(AdapterFrame(c.kinds[i], static_cast<uint8_t>(i)));
    const std::string file = home.home().Path("one.pcapng");
    const auto run = CaptureRadio(home, file, frames, frames.size());
    ASSERT_EQ(run.status, 0) << run.err;

    const auto tcpdump = testbed::RunProgram({"tcpdump", "-n", "-r", file}, BasicEnvironment());
    const std::string converted = home.home().Path("one.pcap");
    const auto editcap =
        testbed::RunProgram({"editcap", "-F", "pcap", file, converted}, BasicEnvironment());
    if (c.oneRadio) {
        EXPECT_EQ(tcpdump.exitStatus, 0) << tcpdump.err;
        EXPECT_EQ(PacketLines(tcpdump.out), frames.size()) << tcpdump.out;
        EXPECT_EQ(editcap.exitStatus, 0) << editcap.err;
        const auto again = testbed::RunProgram({"tcpdump", "-r", converted}, BasicEnvironment());
        EXPECT_EQ(PacketLines(again.out), frames.size()) << again.err;
    } else {
        EXPECT_NE(tcpdump.exitStatus, 0);
        EXPECT_NE(editcap.exitStatus, 0);
    }
    // In the order their first frames came.
    std::vector<std::string> kinds;
    for (const uint8_t kind : c.kinds) {
        const std::string radio =
            kind == oaiformat::kFrameKindBle ? "Bluetooth LE" : "IEEE 802.15.4";
        if (std::find(kinds.begin(), kinds.end(), radio) == kinds.end()) kinds.push_back(radio);
    }
    const auto names = home.home().Tshark({"-r", file, "-T", "fields", "-e", "frame.interface_name",
                                           "-e", "frame.interface_description"});
    ASSERT_EQ(names.exitStatus, 0) << names.err;
    std::vector<std::string> described;
    for (const auto& line : Lines(names.out))
        if (std::find(described.begin(), described.end(), line) == described.end())
            described.push_back(line);
    ASSERT_EQ(described.size(), kinds.size()) << names.out;
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(described[i],
                  "capbridge-qavboard0\tOrvanta sniffer board (qavboard0): " + kinds[i]);
}

INSTANTIATE_TEST_SUITE_P(Radios, ExtcapRadioInLibpcapTools,
                         ::testing::Values(OneRadioCase{"Ieee802154", {0, 1, 0, 1}, true},
                                           OneRadioCase{"BluetoothLe", {2, 2, 2}, true},
                                           OneRadioCase{"BothBleFirst", {2, 0, 2, 1}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What stock tshark shows of one frame of the radio format (the columns of
// the test's fields) against what the simulator sent; empty when they agree.
std::string Mismatch(const std::string& row, FrameDescription frame) {
    std::vector<std::string> shown;
    std::istringstream in(row);
    for (std::string column; std::getline(in, column, '\t');) shown.push_back(column);
    shown.resize(13);
    const auto differs = [](const std::string& what, const std::string& got,
                            const std::string& want) {
        return got == want ? std::string() : what + " '" + got + "', not '" + want + "'";
    };
    std::string m;
    if (frame["kind"] != "2") {
        m = shown[0].rfind("wpan-tap:", 0) == 0 ? "" : "not wpan-tap: " + shown[0];
        if (m.empty()) m = differs("channel", shown[1], frame["channel"]);
        if (m.empty()) m = differs("LQI", shown[2], frame["lqi"]);
        // A SUN PHY is claimed only on the SUN page, and carries the band as sent.
        if (m.empty() && frame["kind"] == "0") m = differs("channel page", shown[3], "0");
        if (m.empty()) m = differs("SUN band", shown[4], shown[3] == "9" ? frame["band"] : "");
        if (m.empty()) m = differs("FCS ok", shown[5], Flag(true));
        return m;
    }
    const int pduType = PduType(frame["idkind"], frame["side"]);
    m = shown[0].find("btle_rf:btle") != std::string::npos ? "" : "not btle_rf: " + shown[0];
    if (m.empty())
        m = differs("RF channel", shown[6],
                    std::to_string(oaiformat::BtleRfChannel(
                        static_cast<uint8_t>(std::stoi(frame["channel"])))));
    if (m.empty()) m = differs("signal", shown[7], frame["rssi"]);
    if (m.empty()) m = differs("CRC checked", shown[8], Flag(true));
    if (m.empty()) m = differs("CRC valid", shown[9], Flag(frame["crc_status"] == "1"));
    if (m.empty()) m = differs("PDU type", shown[10], std::to_string(pduType));
    if (m.empty())
        m = differs("PHY", shown[11], std::to_string(BtleRfPhy(std::stoi(frame["ble_phy"]))));
    // Periodic advertising, whatever its decryption status says.
    if (m.empty() && pduType == 1) m = differs("Info", shown[12].substr(0, 12), "AUX_SYNC_IND");
    return m;
}

TEST_F(ExtcapRadio, ASimulatedBoardsFramesDecodeFieldByField) {
    const ExtcapTsharkHome& home = *home_;
    const std::string file = home.home().Path("simulated.pcapng");
    const auto sent = CaptureSimulatedBoard(home, file);
    EXPECT_EQ(CapinfosLine(file, "Capture application"),
              "capbridge-extcap " CAPBRIDGE_EXTCAP_VERSION " (for Wireshark " +
                  testbed::Tested().release + ")");
    const auto decoded = home.home().Tshark(FieldArguments(
        file, {"frame.protocols", "wpan-tap.ch_num", "wpan-tap.lqi", "wpan-tap.ch_page",
               "wpan-tap.sun_band", "wpan.fcs_ok", "btle_rf.channel", "btle_rf.signal_dbm",
               "btle_rf.flags.crc_checked", "btle_rf.flags.crc_valid", "btle_rf.pdu_type",
               "btle_rf.phy", "_ws.col.Info"}));
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const auto rows = Lines(decoded.out);
    ASSERT_GE(rows.size(), kSimulatedFrames) << decoded.out;
    ASSERT_GE(sent.size(), rows.size());
    // Where in what was sent the capture begins: the place where the rows
    // agree with their frames, where the fewest rows disagree on a failure.
    const auto disagreeing = [&](size_t at) {
        size_t count = 0;
        for (size_t i = 0; i < rows.size(); ++i) count += !Mismatch(rows[i], sent[at + i]).empty();
        return count;
    };
    size_t first = 0, fewest = disagreeing(0);
    for (size_t at = 1; fewest > 0 && at + rows.size() <= sent.size(); ++at)
        if (const size_t count = disagreeing(at); count < fewest) first = at, fewest = count;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string mismatch = Mismatch(rows[i], sent[first + i]);
        EXPECT_EQ(mismatch, "") << "frame " << i + 1 << ": " << rows[i];
    }
}

}  // namespace
}  // namespace extcaptest
