// SPDX-License-Identifier: BSD-3-Clause
// capbridge-extcap run by the real tshark from the extcap folder of a home of
// the test's own, on boards played by the board simulator: the listing, both
// formats decoded (ethernet with the plug-in, radio by stock tshark), the
// capture filter, tshark's own stop, and a board that goes away.
#include <gtest/gtest.h>

#include <signal.h>
#include <pcap/pcap.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "extcap_bed.h"
#include "extcap_tshark_home.h"
#include "frame_port.h"
#include "spawned_program.h"

namespace extcaptest {
namespace {

using namespace std::chrono_literals;

// Runs tshark or dumpcap against simulated boards in a network namespace and compares what was
// captured with what was sent. A test usually builds a home, starts tshark and the simulator side
// by side, waits for tshark to end, and then stops the simulator to collect its frame
// descriptions. As a capture may begin partway through the simulator's run, the comparisons first
// look for the offset at which the two line up. The names below tie the board, its interface and
// its preference together.
const std::string kBoard = "qavboard0";
const std::string kInterface = "capbridge-" + kBoard;
// The preference key writes the interface's hyphen as an underscore: capbridge-qavboard0 becomes
// extcap.capbridge_qavboard0. The key holds the board's name, so each board has its own format
// setting.
const std::string kEthernetPreference = "extcap.capbridge_" + kBoard + ".format:ethernet";

// Empty fields between tabs are kept, but a last empty field is lost, because getline finds
// nothing after the final tab: "a", tab, tab, "b" gives three columns, while "a", tab gives one.
// Callers that index must allow for a short row.
std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> columns;
    std::istringstream in(line);
    for (std::string column; std::getline(in, column, '\t');) columns.push_back(column);
    return columns;
}

// A file that cannot be opened gives no frames, the same as an empty capture, so callers check the
// count. Reading stops at the first result other than 1, be it the end of the file or an error.
std::vector<Bytes> ReadCapture(const std::string& path) {
    std::vector<Bytes> frames;
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* file = pcap_open_offline(path.c_str(), error);
    if (!file) return frames;
    pcap_pkthdr* header;
    const u_char* data;
    while (pcap_next_ex(file, &header, &data) == 1)
        frames.emplace_back(data, data + header->caplen);
    pcap_close(file);
    return frames;
}

// The BLE channel index as an RF channel (2402 + 2k MHz).
int RfChannel(int index) {
    // The three advertising channels lie apart from the data channels: 37 is at 2402 MHz, 38 at
    // 2426 and 39 at 2480, which gives RF channels 0, 12 and 39.
    if (index == 37) return 0;
    if (index == 38) return 12;
    if (index == 39) return 39;
    // Data channels fill the places in between and step over RF channel 12: index 10 gives 11 and
    // index 11 gives 13.
    return index <= 10 ? index + 1 : index + 2;
}

// Each test gets a fresh namespace with one board in it. When SetUp skips, ns_ stays null and the
// test body does not run.
class ExtcapTshark : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root";
        if (!testbed::TsharkInstalled()) GTEST_SKIP() << "no tshark";
        ns_ = std::make_unique<testbed::TestNamespace>();
        ASSERT_TRUE(ns_->ok());
        ASSERT_TRUE(AddBoard(*ns_, kBoard));
    }

    // tshark capturing through the program, started beside the test.
    std::unique_ptr<ChildProcess> StartTshark(const ExtcapTsharkHome& home,
                                              const std::vector<std::string>& args) {
        // EXPECT is used since the ASSERT macros return without a value and cannot stand in a
        // function that returns one. The test goes on after a failed start and fails again at its
        // own checks.
        auto tshark = std::make_unique<ChildProcess>(home.TsharkCommand(args), home.Environment());
        EXPECT_TRUE(tshark->started());
        return tshark;
    }

    // The simulator playing a board until stopped, 20 frames a second.
    std::unique_ptr<ChildProcess> StartSimulator(const std::string& board = kBoard,
                                                 const std::string& seed = "7") {
        // The "frame=" lines that StopSimulator collects come from this process's output. At 20
        // frames a second, a capture of 18 frames takes about a second once both sides run.
        auto simulator = std::make_unique<ChildProcess>(
            std::vector<std::string>{BOARD_SIMULATOR, "--device", board, "--rate", "20",
                                     "--verbose", "--seed", seed},
            BasicEnvironment());
        EXPECT_TRUE(simulator->started());
        return simulator;
    }

    // Stops the simulator; its frame descriptions, in the order sent.
    static std::vector<std::string> StopSimulator(ChildProcess& simulator) {
        // The output is read after the wait, so that the lines the simulator writes up to its end
        // are included.
        simulator.Signal(SIGTERM);
        simulator.Wait(3s);
        std::vector<std::string> described;
        for (const auto& line : Lines(simulator.Out()))
            if (line.rfind("frame=", 0) == 0) described.push_back(line);
        return described;
    }

    // As a fixture member it outlives the test body's locals, so the processes and ports of a test
    // are destroyed before the namespace they use.
    std::unique_ptr<testbed::TestNamespace> ns_;
};

// The plain tap must not be listed: were the program to offer it as an interface of its own, the
// count would be 3 instead of 2. Lines without "capbridge-" are other interfaces of tshark and are
// passed over.
TEST_F(ExtcapTshark, ListsEveryBoardThroughTheProgram) {
    ASSERT_TRUE(AddBoard(*ns_, "qavboard1"));
    ASSERT_TRUE(ns_->AddTap("plaintap0"));
    ExtcapTsharkHome home(false);
    ASSERT_TRUE(home.ok());
    const auto listed = home.Tshark({"-D"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    int boards = 0;
    for (const auto& line : Lines(listed.out)) {
        if (line.find("capbridge-") == std::string::npos) continue;
        ++boards;
        // A line naming neither board is held against qavboard0 and fails there. The ". " in the
        // expected text ends tshark's list number, so the interface name must follow it directly.
        const std::string board =
            line.find("qavboard1") != std::string::npos ? "qavboard1" : "qavboard0";
        EXPECT_NE(line.find(". capbridge-" + board + " (Orvanta sniffer board (" + board + "))"),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(boards, 2) << listed.out;
}

TEST_F(ExtcapTshark, EthernetFramesReachThePluginExactlyAsTheBoardSentThem) {
    ExtcapTsharkHome home(true);
    ASSERT_TRUE(home.ok());
    // Opened before the simulator starts, so the reference begins with the simulator's first frame
    // and has the same numbering as its descriptions.
    testbed::RawPort sent(kBoard);
    ASSERT_TRUE(sent.ok());
    const std::string file = home.home().Path("ethernet.pcapng");
    auto tshark =
        StartTshark(home, {"-i", kInterface, "-o", kEthernetPreference, "-c", "18", "-w", file});
    auto simulator = StartSimulator();
    const auto status = tshark->Wait(30s);
    const auto described = StopSimulator(*simulator);
    ASSERT_EQ(status, 0) << tshark->Err();

    const auto reference = sent.Drain();
    const auto captured = ReadCapture(file);
    ASSERT_EQ(captured.size(), 18u);
    // Finds where the capture joined the stream. If it missed three frames, first is 3 and
    // captured frames 0 to 17 are compared with reference frames 3 to 20. Without a match, first
    // ends at the size of the reference and the next assertion fails.
    size_t first = 0;
    while (first < reference.size() && reference[first] != captured[0]) ++first;
    ASSERT_LE(first + captured.size(), reference.size())
        << "the capture's first frame was never sent";
    // The same offset indexes the descriptions below, so they need their own bounds check.
    ASSERT_LE(first + captured.size(), described.size());
    for (size_t i = 0; i < captured.size(); ++i)
        EXPECT_EQ(captured[i], reference[first + i]) << "frame " << i;

    const auto decoded = home.Tshark({"-r", file, "-T", "fields", "-e", "oaihdr.channel", "-e",
                                      "oaihdr.lqi", "-e", "oaihdr.rssi"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const auto rows = Lines(decoded.out);
    ASSERT_EQ(rows.size(), captured.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        auto sim = Described(described[first + i]);
        const auto columns = Columns(rows[i]);
        ASSERT_GE(columns.size(), 1u) << rows[i];
        EXPECT_EQ(columns[0], sim["channel"]) << described[first + i];
        // Kind 2 frames are checked by signal strength and the others by link quality. at() throws
        // on a row too short to hold the column, which fails the test instead of reading past the
        // end.
        if (sim["kind"] == "2") {
            EXPECT_EQ(columns.at(2), sim["rssi"]) << described[first + i];
        } else {
            EXPECT_EQ(columns.at(1), sim["lqi"]) << described[first + i];
        }
    }
}

// The default format.
TEST_F(ExtcapTshark, RadioFramesAreDecodedByStockTshark) {
    ExtcapTsharkHome home(false);
    ASSERT_TRUE(home.ok());
    const std::string file = home.home().Path("radio.pcapng");
    // No format preference is given here, which leaves the program on its default.
    auto tshark = StartTshark(home, {"-i", kInterface, "-c", "18", "-w", file});
    auto simulator = StartSimulator();
    const auto status = tshark->Wait(30s);
    const auto described = StopSimulator(*simulator);
    ASSERT_EQ(status, 0) << tshark->Err();

    const auto decoded =
        home.Tshark({"-r", file, "-T", "fields", "-e", "frame.protocols", "-e", "wpan-tap.ch_num",
                     "-e", "wpan-tap.lqi", "-e", "wpan.fcs_ok", "-e", "btle_rf.channel", "-e",
                     "btle_rf.signal_dbm", "-e", "btle.access_address"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const auto rows = Lines(decoded.out);
    ASSERT_EQ(rows.size(), 18u);
    // The capture starts somewhere in the simulator's run: find where.
    auto matches = [&](size_t first) {
        // The radio records are not compared byte for byte with what the board sent, so the
        // alignment rests on the decoded fields: one differing row rules out this starting point.
        for (size_t i = 0; i < rows.size(); ++i) {
            auto sim = Described(described[first + i]);
            auto columns = Columns(rows[i]);
            // Restores the empty columns lost at the end of a row. A row with its last three
            // fields empty splits into six columns, and columns[6] would be out of range.
            columns.resize(7);
            const bool ble = sim["kind"] == "2";
            if (ble != (columns[0].find("btle_rf") != std::string::npos)) return false;
            if (!ble &&
                (columns[1] != sim["channel"] || columns[2] != sim["lqi"] || columns[3] != "1"))
                return false;
            // The simulator gives the channel index while tshark shows the RF channel, so an index
            // of 38 must appear as 12. The access address only has to be present.
            if (ble && (columns[4] != std::to_string(RfChannel(std::stoi(sim["channel"]))) ||
                        columns[5] != sim["rssi"] || columns[6].empty()))
                return false;
        }
        return true;
    };
    bool found = false;
    // Tries each start that leaves room for all rows: 25 descriptions and 18 rows allow starts 0
    // to 7. With fewer descriptions than rows the loop never runs and found stays false.
    for (size_t first = 0; !found && first + rows.size() <= described.size(); ++first)
        found = matches(first);
    EXPECT_TRUE(found) << decoded.out;
}

TEST_F(ExtcapTshark, TheCaptureFilterKeepsOnlyWhatItMatches) {
    ExtcapTsharkHome home(true);
    ASSERT_TRUE(home.ok());
    const std::string file = home.home().Path("filtered.pcapng");
    // Offset 14 is the first byte after the Ethernet header, the same byte the final loop reads
    // with at(14). The count of 4 is reached by matching frames, so more than four may have to be
    // sent.
    auto tshark = StartTshark(home, {"-i", kInterface, "-o", kEthernetPreference, "-f",
                                     "ether[14] == 1", "-c", "4", "-w", file});
    auto simulator = StartSimulator();
    const auto status = tshark->Wait(30s);
    StopSimulator(*simulator);
    ASSERT_EQ(status, 0) << tshark->Err();
    const auto captured = ReadCapture(file);
    ASSERT_EQ(captured.size(), 4u);
    for (const auto& frame : captured) EXPECT_EQ(frame.at(14), 1) << "only frame kind 1 matches";
}

TEST_F(ExtcapTshark, ACaptureFilterThatDoesNotCompileGivesTsharkTheProgramsMessage) {
    ExtcapTsharkHome home(true);
    ASSERT_TRUE(home.ok());
    // No simulator is started, because the refusal has to come before any frame is needed.
    const auto refused = home.Tshark({"-i", kInterface, "-f", "ether prot 1", "-c", "1"});
    EXPECT_NE(refused.exitStatus, 0);
    EXPECT_NE(
        refused.err.find("capbridge-extcap: the capture filter \"ether prot 1\" does not compile"),
        std::string::npos)
        << refused.err;
}

// The program's copy in the home, still running or not.
bool ProgramRunning(const ExtcapTsharkHome& home) {
    // The full path is compared, so a copy of the program running from another home does not
    // count.
    const std::string program = PersonalExtcapFolder(home.home().dir()) + "/capbridge-extcap";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code linkError;
        // Entries of /proc that are not processes, and processes that have just ended, give an
        // error and an empty path, which never equals the program's.
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError) == program) return true;
    }
    return false;
}

TEST_F(ExtcapTshark, TsharksDurationStopEndsTheProgramInTime) {
    ExtcapTsharkHome home(true);
    ASSERT_TRUE(home.ok());
    const std::string file = home.home().Path("timed.pcapng");
    // The simulator runs before tshark here, so that frames are already flowing when the two
    // seconds begin.
    auto simulator = StartSimulator();
    const auto start = std::chrono::steady_clock::now();
    auto tshark = StartTshark(
        home, {"-i", kInterface, "-o", kEthernetPreference, "-a", "duration:2", "-w", file});
    // Waits well beyond the limit checked below, so a stop that is merely late is reported with
    // its measured time and not as a missing exit status.
    const auto status = tshark->Wait(15s);
    const auto took = std::chrono::steady_clock::now() - start;
    StopSimulator(*simulator);
    ASSERT_EQ(status, 0) << tshark->Err();
    // tshark's own start-up comes on top of the two seconds.
    EXPECT_LT(took, 6s);
    EXPECT_FALSE(ProgramRunning(home));
    const auto frames = ReadCapture(file);
    // Two full seconds would bring about 40 frames; the low bound leaves room for a slow start of
    // the capture.
    EXPECT_GT(frames.size(), 5u) << "about 20 frames a second for two seconds";
    const auto check = home.Tshark({"-r", file, "-c", "1"});
    EXPECT_EQ(check.exitStatus, 0) << check.err;
}

TEST_F(ExtcapTshark, ABoardDeletedMidCaptureGivesTsharkTheProgramsMessage) {
    ExtcapTsharkHome home(true);
    ASSERT_TRUE(home.ok());
    const std::string file = home.home().Path("gone.pcapng");
    auto simulator = StartSimulator();
    // Neither a packet count nor a duration is given, so tshark has no limit of its own and the
    // loss of the board has to end the capture.
    auto tshark = StartTshark(home, {"-i", kInterface, "-o", kEthernetPreference, "-w", file});
    // Leaves time for tshark to start and for frames to arrive, as the last check needs at least
    // one in the file.
    std::this_thread::sleep_for(2500ms);
    StopSimulator(*simulator);
    ASSERT_TRUE(ns_->DeleteLink(kBoard));
    const auto status = tshark->Wait(10s);
    // Checks only that tshark ended within the wait. Its exit status may be anything, since the
    // message is what matters here.
    ASSERT_TRUE(status) << "tshark goes on after the board is gone";
    EXPECT_NE(tshark->Err().find("the sniffer board " + kBoard + " is gone"), std::string::npos)
        << tshark->Err();
    EXPECT_FALSE(ProgramRunning(home));
    EXPECT_FALSE(ReadCapture(file).empty()) << "the frames before the end are kept";
}

// Wireshark names its release only when it lists the interfaces: the options
// offer it as a default, Wireshark hands it to the capture, and the capture
// is written for it. Run with each release's tshark (tests/releases).
TEST_F(ExtcapTshark, TheListingsReleaseReachesTheCapture) {
    ExtcapTsharkHome home(false);
    ASSERT_TRUE(home.ok());
    if (!home.ProgramRuns())
        GTEST_SKIP() << "this build of the program needs a later C library than "
                     << testbed::Tested().suite << "'s";
    const std::string release = testbed::Tested().release;
    const std::string file = home.home().Path("released.pcapng");
    const std::string log = home.home().Path("extcap.log");
    // The log is created first so that there is a file for Share() to open up to tshark's user.
    // The temporary stream closes it again at the end of the statement.
    ASSERT_TRUE(std::ofstream(log)) << log;
    ASSERT_TRUE(home.home().Share(log));
    const std::string options = "extcap.capbridge_" + kBoard + ".";
    auto tshark = StartTshark(home, {"-i", kInterface, "-o", options + "loglevel:info", "-o",
                                     options + "logfile:" + log, "-c", "6", "-w", file});
    auto simulator = StartSimulator();
    const auto status = tshark->Wait(30s);
    StopSimulator(*simulator);
    ASSERT_EQ(status, 0) << tshark->Err();
    // The release is checked twice: here as written in the capture file, and below as the program
    // logged it.
    EXPECT_EQ(CapinfosLine(file, "Capture application"),
              "capbridge-extcap " CAPBRIDGE_EXTCAP_VERSION " (for Wireshark " + release + ")");
    const std::string text = testbed::ReadFile(log);
    // The newline is part of the search, so a longer version that merely begins with the release
    // does not match.
    EXPECT_NE(text.find(" info: radio format for Wireshark " + release + "\n"), std::string::npos)
        << "the release was not named: " << text;
}

// The tail of a frame: what the radio format keeps of it at the record's end.
Bytes Tail(const Bytes& frame) {
    // A frame shorter than this is its own tail: one of 5 bytes gives all 5, and the start never
    // falls before the beginning.
    constexpr size_t kTail = 8;
    return Bytes(frame.end() - static_cast<long>(std::min(kTail, frame.size())), frame.end());
}

// The size is compared first, since stepping back further than the record is long would be
// invalid. An empty tail matches every record.
bool EndsWith(const Bytes& record, const Bytes& tail) {
    return record.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), record.end() - static_cast<long>(tail.size()));
}

// Whether `captured` is a run of consecutive frames of `sent`: none lost,
// none from elsewhere.
bool IsARunOf(const std::vector<Bytes>& captured, const std::vector<Bytes>& sent, bool radio) {
    // With 5 captured and 12 sent frames the starts 0 to 7 are tried. More captured than sent
    // gives false, but an empty capture counts as a run, so callers must check the number of
    // frames as well.
    for (size_t first = 0; first + captured.size() <= sent.size(); ++first) {
        bool all = true;
        for (size_t i = 0; all && i < captured.size(); ++i)
            all = radio ? EndsWith(captured[i], Tail(sent[first + i]))
                        : captured[i] == sent[first + i];
        if (all) return true;
    }
    return false;
}

// The parameter is the format's name, passed on as the preference value and used to choose how
// frames are compared.
class ExtcapTsharkBoards : public ExtcapTshark,
                           public ::testing::WithParamInterface<const char*> {};

// Wireshark's own capture of several interfaces at once (the window's and
// tshark's -i A -i B): every frame of each board comes, under its board's
// interface.
TEST_P(ExtcapTsharkBoards, SeveralBoardsAtOnceEachFrameUnderItsBoard) {
    const std::string format = GetParam();
    const std::vector<std::string> boards = {kBoard, "qavboard1"};
    ASSERT_TRUE(AddBoard(*ns_, boards[1]));
    ExtcapTsharkHome home(false);
    ASSERT_TRUE(home.ok());
    if (!home.ProgramRuns())
        GTEST_SKIP() << "this build of the program needs a later C library than "
                     << testbed::Tested().suite << "'s";
    std::vector<std::unique_ptr<testbed::RawPort>> sent;
    std::vector<std::string> args;
    for (const auto& board : boards) {
        // Each board gets its own raw port before its simulator starts, so each captured run can
        // be looked up in the full list of frames sent on that board.
        sent.push_back(std::make_unique<testbed::RawPort>(board));
        ASSERT_TRUE(sent.back()->ok());
        args.insert(args.end(), {"-i", "capbridge-" + board, "-o",
                                 "extcap.capbridge_" + board + ".format:" + format});
    }
    const std::string file = home.home().Path("boards.pcapng");
    // The 40 frames are counted over both boards together. How they divide depends on timing,
    // hence the check for at least 5 from each instead of 20.
    args.insert(args.end(), {"-c", "40", "-w", file});
    auto tshark = StartTshark(home, args);
    auto first = StartSimulator(boards[0], "7");
    // Another seed than the first board's, so that the two streams can be told apart and a frame
    // filed under the wrong board breaks the run.
    auto second = StartSimulator(boards[1], "8");
    const auto status = tshark->Wait(30s);
    StopSimulator(*first);
    StopSimulator(*second);
    ASSERT_EQ(status, 0) << tshark->Err();

    StreamReader written(file);
    // ReadCapture drops the interface of a frame, so the file is read block by block here.
    ASSERT_TRUE(written.ReadHeader(1s));
    std::map<std::string, std::vector<Bytes>> captured;
    size_t records = 0;
    while (auto record = written.Next(1s)) {
        ++records;
        // The id is an index into the interfaces read so far, and must be in range before the
        // lookup in the next line.
        ASSERT_LT(record->interfaceId, written.interfaces().size());
        captured[written.interfaces()[record->interfaceId].name].push_back(record->frame);
    }
    EXPECT_EQ(records, 40u);
    for (size_t i = 0; i < boards.size(); ++i) {
        SCOPED_TRACE(boards[i]);
        // A board without frames gets an empty entry here and fails the size check. The final
        // count of names therefore catches only interfaces that belong to neither board.
        const auto& frames = captured["capbridge-" + boards[i]];
        EXPECT_GE(frames.size(), 5u);
        EXPECT_TRUE(IsARunOf(frames, sent[i]->Drain(), format == "radio"));
    }
    EXPECT_EQ(captured.size(), boards.size()) << "interfaces of other names";
}

// Runs the test once for each format, as the two are compared in different ways.
INSTANTIATE_TEST_SUITE_P(Formats, ExtcapTsharkBoards, ::testing::Values("ethernet", "radio"));

// dumpcap, which writes what tshark and the window capture, takes the radio
// interfaces that come mid-stream and their statistics at the end.
TEST_F(ExtcapTshark, DumpcapTakesInterfacesThatComeMidStream) {
    ExtcapTsharkHome home(false);
    ASSERT_TRUE(home.ok());
    Fifo fifo;
    ASSERT_TRUE(fifo.ok());
    // dumpcap keeps only its capture rights, so it writes beside the fifo.
    const std::string written = fifo.path() + ".pcapng";
    const std::string file = home.home().Path("dumpcap.pcapng");
    // The program is started directly, without tshark, and writes to the fifo from which dumpcap
    // reads.
    ChildProcess program(CaptureCommand(kInterface, fifo.path()), BasicEnvironment());
    ChildProcess dumpcap({"dumpcap", "-q", "-i", fifo.path(), "-w", written}, BasicEnvironment());
    testbed::TapPort port(kBoard);
    ASSERT_TRUE(port.ok());
    // The board's link is open once the stream has begun: dumpcap wrote it.
    EXPECT_TRUE(WaitUntilWritten(written, 5s)) << dumpcap.Err();
    // Written by hand rather than by the simulator, so the order is known: the first kind 2 frame
    // is the fourth, after three of the other radio type. That makes its interface appear in the
    // middle of the stream.
    for (uint8_t kind : {0, 1, 0, 2, 2, 1}) ASSERT_TRUE(port.Write(AdapterFrame(kind, kind)));
    EXPECT_TRUE(WaitForPacketBlocks(written, 6, 5s)) << dumpcap.Err();
    // Stopped only after all six packets are in dumpcap's file. The program's exit closes the
    // fifo, and dumpcap is then expected to finish by itself with status 0.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(3s), 0) << program.Err();
    EXPECT_EQ(dumpcap.Wait(5s), 0) << dumpcap.Err();
    // Brings the file into the home, where it can be shared with the user tshark runs as.
    std::filesystem::copy_file(written, file);
    ASSERT_TRUE(home.home().Share(file));
    const auto decoded = home.Tshark(
        {"-r", file, "-T", "fields", "-e", "frame.protocols", "-e", "frame.interface_name"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const auto rows = Lines(decoded.out);
    ASSERT_EQ(rows.size(), 6u) << decoded.out;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows 3 and 4 are the two kind 2 frames sent above; the other four must show the other
        // radio type.
        EXPECT_NE(rows[i].find(i == 3 || i == 4 ? "btle_rf" : "wpan-tap"), std::string::npos)
            << rows[i];
        // The tab ties the match to the start of the second column, the interface name.
        EXPECT_NE(rows[i].find("\t" + kInterface), std::string::npos) << rows[i];
    }
    EXPECT_EQ(CapinfosLine(file, "Number of interfaces in file"), "2");
    // CapinfosLine returns the first matching line, so this is the count for the first interface
    // that the report lists.
    EXPECT_EQ(CapinfosLine(file, "Number of stat entries"), "1");
}

}  // namespace
}  // namespace extcaptest
