// The radio format in detail, decoded by stock tshark (the host's, and each
// release chroot's, testbed::Tested()): a simulated board's frames field by
// field, the SUN PHY TLV for each kind of band and mode code, and the frames
// the format cannot carry, left out and reported.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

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

off_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The packet blocks (type 6) that a pcapng file holds whole so far; its
// other blocks may come in any order.
size_t PacketBlocks(const std::string& path) {
    const std::string bytes = testbed::ReadFile(path);
    size_t packets = 0;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint32_t type = 0, length = 0;
        std::memcpy(&type, bytes.data() + at, 4);
        std::memcpy(&length, bytes.data() + at + 4, 4);
        if (length < 12 || length > bytes.size() - at) break;
        packets += type == 6;
        at += length;
    }
    return packets;
}

// Runs the program in radio format into a file of the home, sends the frames
// once its stream has begun, and stops it.
struct RadioRun {
    std::optional<int> status;
    std::string err;
};

RadioRun CaptureRadio(const ExtcapTsharkHome& home, const std::string& file,
                      const std::vector<Bytes>& frames) {
    testbed::TapPort port(kBoard);
    EXPECT_TRUE(port.ok());
    ChildProcess program(ExtcapCommand({"--capture", "--extcap-interface", "capbridge-" + kBoard,
                                        "--fifo", file, "--format", "radio"}),
                         BasicEnvironment());
    // The section header comes once the link is open.
    for (int i = 0; i < 500 && FileSize(file) <= 0; ++i) std::this_thread::sleep_for(10ms);
    for (const auto& frame : frames) EXPECT_TRUE(port.Write(frame));
    std::this_thread::sleep_for(300ms);
    program.Signal(SIGTERM);
    RadioRun run{program.Wait(3s), ""};
    run.err = program.Err();
    EXPECT_TRUE(home.home().Share(file));
    return run;
}

// The simulator's whole cycle: both 802.15.4 layouts, BLE with every idKind
// and decryption status.
constexpr size_t kSimulatedFrames = 18;

// The frames of a simulated board, captured in radio format (asked for by
// name, whatever the default), each as the simulator describes it.
std::vector<std::map<std::string, std::string>> CaptureSimulatedBoard(const std::string& file) {
    ChildProcess program(ExtcapCommand({"--capture", "--extcap-interface", "capbridge-" + kBoard,
                                        "--fifo", file, "--format", "radio"}),
                         BasicEnvironment());
    // The stream begins once the board's link is open.
    for (int i = 0; i < 500 && FileSize(file) <= 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GT(FileSize(file), 0) << program.Err();
    ChildProcess simulator({BOARD_SIMULATOR, "--device", kBoard, "--count",
                            std::to_string(kSimulatedFrames), "--rate", "200", "--verbose",
                            "--seed", "11"},
                           BasicEnvironment());
    EXPECT_EQ(simulator.Wait(10s), 0) << simulator.Err();
    for (int i = 0; i < 500 && PacketBlocks(file) < kSimulatedFrames; ++i)
        std::this_thread::sleep_for(10ms);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(3s), 0) << program.Err();
    std::vector<std::map<std::string, std::string>> sent;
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
    const auto run = CaptureRadio(home, file, frames);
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
    };
    const std::string file = home.home().Path("left_out.pcapng");
    const auto run = CaptureRadio(home, file, frames);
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
        EXPECT_EQ(interface.comment,
                  "7 frames received from Orvanta sniffer board (qavboard0), 0 dropped before; "
                  "5 frames left out of the radio capture: 3 cut short, 1 of an unknown frame "
                  "kind, 1 not adapter frames");
    }
    const auto decoded = home.home().Tshark({"-r", file, "-T", "fields", "-e", "frame.protocols"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const auto rows = Lines(decoded.out);
    ASSERT_EQ(rows.size(), 2u) << decoded.out;
    EXPECT_NE(rows[0].find("wpan-tap"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("btle_rf"), std::string::npos) << rows[1];
}

}  // namespace
}  // namespace extcaptest

namespace extcaptest {
namespace {

using oaihdrtest::Flag;

TEST_F(ExtcapRadio, ASimulatedBoardsFramesDecodeFieldByField) {
    const ExtcapTsharkHome& home = *home_;
    const std::string file = home.home().Path("simulated.pcapng");
    const auto sent = CaptureSimulatedBoard(file);
    ASSERT_EQ(sent.size(), kSimulatedFrames);
    ASSERT_TRUE(home.home().Share(file));
    const auto decoded = home.home().Tshark(
        {"-r", file, "-T", "fields", "-E", "occurrence=f", "-e", "frame.protocols", "-e",
         "wpan-tap.ch_num", "-e", "wpan-tap.lqi", "-e", "wpan-tap.ch_page", "-e",
         "wpan-tap.sun_band", "-e", "wpan.fcs_ok", "-e", "btle_rf.channel", "-e",
         "btle_rf.signal_dbm", "-e", "btle_rf.flags.crc_checked", "-e", "btle_rf.flags.crc_valid",
         "-e", "btle_rf.pdu_type", "-e", "btle_rf.phy", "-e", "_ws.col.Info"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const auto rows = Lines(decoded.out);
    ASSERT_EQ(rows.size(), sent.size()) << decoded.out;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto frame = sent[i];
        std::vector<std::string> shown;
        std::istringstream in(rows[i]);
        for (std::string column; std::getline(in, column, '\t');) shown.push_back(column);
        shown.resize(13);
        SCOPED_TRACE("frame " + std::to_string(i + 1) + ": " + rows[i]);
        if (frame["kind"] != "2") {
            EXPECT_EQ(shown[0].rfind("wpan-tap:", 0), 0u);
            EXPECT_EQ(shown[1], frame["channel"]);
            EXPECT_EQ(shown[2], frame["lqi"]);
            // A SUN PHY is claimed only on the SUN page, and carries the band as sent.
            if (frame["kind"] == "0") {
                EXPECT_EQ(shown[3], "0");
            }
            EXPECT_EQ(shown[4].empty(), shown[3] != "9");
            if (shown[3] == "9") {
                EXPECT_EQ(shown[4], frame["band"]);
            }
            EXPECT_EQ(shown[5], Flag(true));
            continue;
        }
        EXPECT_NE(shown[0].find("btle_rf:btle"), std::string::npos);
        EXPECT_EQ(shown[6], std::to_string(oaiformat::BtleRfChannel(
                                static_cast<uint8_t>(std::stoi(frame["channel"])))));
        EXPECT_EQ(shown[7], frame["rssi"]);
        EXPECT_EQ(shown[8], Flag(true));
        EXPECT_EQ(shown[9], Flag(frame["crc_status"] == "1"));
        const int pduType = PduType(frame["idkind"], frame["side"]);
        EXPECT_EQ(shown[10], std::to_string(pduType));
        EXPECT_EQ(shown[11], std::to_string(BtleRfPhy(std::stoi(frame["ble_phy"]))));
        // Periodic advertising, whatever its decryption status says.
        if (pduType == 1) {
            EXPECT_EQ(shown[12].rfind("AUX_SYNC_IND", 0), 0u);
        }
    }
}

}  // namespace
}  // namespace extcaptest
