// SPDX-License-Identifier: BSD-3-Clause
// The capture verb run directly, the way Wireshark runs it, into a fifo the
// test reads as the frames come: timing at a trickle, every way a capture
// ends in both formats, the capture filter, what counts as the board's
// frames, and boards whose names look alike.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "adapter_header.h"
#include "board_on_tap.h"
#include "extcap_bed.h"
#include "frame_port.h"
#include "temp_dir.h"

namespace extcaptest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

const std::string kBoard = BoardOnTap::kBoardDevice;

uint64_t Nanoseconds(Clock::time_point time) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

class ExtcapCapture : public BoardOnTap {
protected:
    // Starts the capture of a board and reads the stream's header: from then
    // on the link is captured.
    void StartCapture(const std::string& format, const std::vector<std::string>& extra = {},
                      const std::string& board = kBoard) {
        std::vector<std::string> args = {"--format", format};
        args.insert(args.end(), extra.begin(), extra.end());
        reader_ = std::make_unique<StreamReader>(fifo_.path());
        auto env = BasicEnvironment();
        env.insert(env.end(), extraEnvironment_.begin(), extraEnvironment_.end());
        program_ = std::make_unique<ChildProcess>(
            CaptureCommand("capbridge-" + board, fifo_.path(), args), env);
        ASSERT_TRUE(program_->started());
        ASSERT_TRUE(reader_->ReadHeader(5s)) << program_->Err();
        EXPECT_EQ(reader_->pcapng(), format == "radio");
        if (format == "ethernet") {
            EXPECT_EQ(reader_->linkType(), 1u);
        }
    }

    // Reads the frames back; in radio format each as what follows its
    // adapter header.
    void ReadBack(const std::vector<Bytes>& frames) {
        for (const auto& frame : frames) {
            const auto record = reader_->Next(3s);
            ASSERT_TRUE(record) << program_->Err();
            if (!reader_->pcapng()) {
                EXPECT_EQ(record->frame, frame);
            } else {
                const Bytes tail(frame.end() - 12, frame.end());
                ASSERT_GE(record->frame.size(), tail.size());
                EXPECT_TRUE(std::equal(tail.begin(), tail.end(), record->frame.end() - 12));
            }
        }
    }

    void SendAndReadBack(const std::vector<Bytes>& frames) {
        for (const auto& frame : frames) ASSERT_TRUE(port_->Write(frame));
        ReadBack(frames);
    }

    // The time from the stop to the program's end, and its status.
    std::pair<std::chrono::milliseconds, std::optional<int>> TimeToExit() {
        const auto start = std::chrono::steady_clock::now();
        const auto status = program_->Wait(5s);
        return {std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start),
                status};
    }

    std::vector<std::string> extraEnvironment_;  // for the program StartCapture starts
    std::unique_ptr<StreamReader> reader_;
    std::unique_ptr<ChildProcess> program_;
};

// What the program promises at a trickle: each frame in the fifo within
// 50 ms of its arrival, at one frame a second, stamped with its arrival to
// the millisecond. A wide margin: the tap hands a frame to the kernel in
// microseconds.
TEST_F(ExtcapCapture, TrickleFramesArriveAtOnceWithTheirArrivalTime) {
    StartCapture("ethernet");
    EXPECT_TRUE(reader_->nanoseconds());
    std::chrono::microseconds worstLatency{0};
    int64_t worstOffset = 0;
    for (uint8_t i = 0; i < 4; ++i) {
        if (i) std::this_thread::sleep_for(1s);
        const Bytes frame = AdapterFrame(0, i);
        const auto before = Clock::now();
        ASSERT_TRUE(port_->Write(frame));
        const auto sent = Clock::now();
        const auto record = reader_->Next(3s);
        ASSERT_TRUE(record) << "frame " << int(i) << ": " << program_->Err();
        EXPECT_EQ(record->frame, frame);
        EXPECT_LE(record->arrived - sent, 50ms) << "frame " << int(i);
        const int64_t offset = static_cast<int64_t>(record->nanoseconds - Nanoseconds(before));
        EXPECT_GE(offset, -1000000) << "frame " << int(i) << " stamped before it was sent";
        EXPECT_LE(offset, static_cast<int64_t>(Nanoseconds(sent) - Nanoseconds(before)) + 1000000)
            << "frame " << int(i);
        worstLatency =
            std::max(worstLatency,
                     std::chrono::duration_cast<std::chrono::microseconds>(record->arrived - sent));
        worstOffset = std::max(worstOffset, std::abs(offset));
    }
    // For the record: what the bounds leave room for.
    RecordProperty("worst_latency_us", static_cast<int>(worstLatency.count()));
    RecordProperty("worst_timestamp_offset_ns", static_cast<int>(worstOffset));
    std::printf("worst latency %lld us, worst timestamp offset %lld ns\n",
                static_cast<long long>(worstLatency.count()), static_cast<long long>(worstOffset));
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(2s), 0);
}

struct StopCase {
    const char* name;
    const char* format;
    int signal;  // 0: the reader goes away instead
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class ExtcapStop : public ExtcapCapture, public ::testing::WithParamInterface<StopCase> {};

// Every end is quiet (status 0, nothing on standard error); a stop ends the
// stream after whole records, in radio format with the board's counts.
TEST_P(ExtcapStop, EndsWithinASecondWithTheStreamWhole) {
    StartCapture(GetParam().format);
    std::vector<Bytes> frames;
    for (uint8_t i = 0; i < 30; ++i) frames.push_back(AdapterFrame(i % 3, i));
    SendAndReadBack(frames);
    if (GetParam().signal) {
        program_->Signal(GetParam().signal);
    } else {
        reader_->Close();
    }
    const auto [took, status] = TimeToExit();
    EXPECT_EQ(status, 0) << program_->Err();
    EXPECT_LT(took, 1000ms);
    EXPECT_EQ(program_->Err(), "");
    if (!GetParam().signal) return;
    EXPECT_TRUE(reader_->EndsCleanly(1s)) << "trailing bytes or no end";
    if (!reader_->pcapng()) return;
    // 802.15.4 (kinds 0 and 1) first, then BLE, each with the board's counts.
    const auto& interfaces = reader_->interfaces();
    ASSERT_EQ(interfaces.size(), 2u);
    const uint64_t delivered[] = {20, 10};
    for (size_t i = 0; i < interfaces.size(); ++i) {
        EXPECT_TRUE(interfaces[i].hasStatistics) << i;
        EXPECT_EQ(interfaces[i].received, 30u) << i;
        EXPECT_EQ(interfaces[i].dropped, 0u) << i;
        EXPECT_EQ(interfaces[i].delivered, delivered[i]) << i;
        EXPECT_EQ(interfaces[i].comment, "30 frames received from Orvanta sniffer board (" +
                                             kBoard + "), 0 dropped before")
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, ExtcapStop,
                         ::testing::Values(StopCase{"SigtermEthernet", "ethernet", SIGTERM},
                                           StopCase{"SigtermRadio", "radio", SIGTERM},
                                           StopCase{"SigintRadio", "radio", SIGINT},
                                           StopCase{"ReaderGoneEthernet", "ethernet", 0},
                                           StopCase{"ReaderGoneRadio", "radio", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct GoneCase {
    const char* name;
    const char* format;
    bool unmarked;  // the alias removed; else the device deleted
    friend void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }
};

class ExtcapBoardGone : public ExtcapCapture, public ::testing::WithParamInterface<GoneCase> {};

// A device that is no longer a board, deleted or no longer marked as one
// (as a new listing and a new capture would see it), ends the capture the
// same way: a message, status 2, the frames before kept in a whole stream.
TEST_P(ExtcapBoardGone, EndsTheCaptureWithAMessageAndTheStreamWhole) {
    StartCapture(GetParam().format);
    std::vector<Bytes> frames;
    for (uint8_t i = 0; i < 5; ++i) frames.push_back(AdapterFrame(0, i));
    SendAndReadBack(frames);
    if (GetParam().unmarked) {
        ASSERT_TRUE(ns_->SetAlias(kBoard, ""));
    } else {
        port_.reset();
        ASSERT_TRUE(ns_->DeleteLink(kBoard));
    }
    const auto [took, status] = TimeToExit();
    EXPECT_EQ(status, 2);
    EXPECT_LT(took, 1000ms);
    EXPECT_NE(program_->Err().find("the sniffer board " + kBoard + " is gone"), std::string::npos)
        << program_->Err();
    EXPECT_TRUE(reader_->EndsCleanly(1s));
    if (reader_->pcapng()) {
        ASSERT_EQ(reader_->interfaces().size(), 1u);
        EXPECT_EQ(reader_->interfaces()[0].delivered, 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ExtcapBoardGone,
                         ::testing::Values(GoneCase{"DeletedEthernet", "ethernet", false},
                                           GoneCase{"DeletedRadio", "radio", false},
                                           GoneCase{"UnmarkedEthernet", "ethernet", true},
                                           GoneCase{"UnmarkedRadio", "radio", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A listing that fails once while the board captures (the device list
// refused, by the preloaded test decorator) is no proof that the board lost
// its mark: the capture goes on, every frame delivered, until it is stopped.
TEST_F(ExtcapCapture, AListingThatFailsOnceLeavesTheCaptureRunning) {
    extraEnvironment_ = {std::string("LD_PRELOAD=") + PCAP_DECORATOR_PRELOAD,
                         "PCAP_DECORATOR_FAIL_CALLS=5",
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
    StartCapture("ethernet");
    std::vector<Bytes> frames;
    for (uint8_t i = 0; i < 5; ++i) frames.push_back(AdapterFrame(0, i));
    SendAndReadBack(frames);
    // The mark is asked after every wake-up of at most 200 ms: the fifth
    // listing has come and failed well within this.
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(program_->Wait(0ms)) << program_->Err();
    SendAndReadBack(frames);
    program_->Signal(SIGTERM);
    const auto [took, status] = TimeToExit();
    EXPECT_EQ(status, 0) << program_->Err();
    EXPECT_EQ(program_->Err(), "");
    EXPECT_TRUE(reader_->EndsCleanly(1s));
}

// A release newer than those the program knows is taken once that Wireshark
// has listed the interfaces (it named itself); before, it is refused.
TEST_F(ExtcapCapture, ANewReleaseIsTakenOnceItListedTheInterfaces) {
    testbed::TempDir cache;
    auto env = BasicEnvironment();
    env.push_back("XDG_CACHE_HOME=" + cache.path());
    const auto capture = CaptureCommand("capbridge-" + kBoard, fifo_.path(),
                                        {"--wireshark-release", "5.2", "--log-level", "info"});
    {
        StreamReader reader(fifo_.path());
        ChildProcess refused(capture, env);
        EXPECT_EQ(refused.Wait(5s), 1);
        EXPECT_NE(refused.Err().find("Wireshark 5.2 is no release this program knows"),
                  std::string::npos)
            << refused.Err();
    }
    ChildProcess listing(ExtcapCommand({"--extcap-interfaces", "--extcap-version=5.2"}), env);
    ASSERT_EQ(listing.Wait(5s), 0) << listing.Err();
    ChildProcess config(
        ExtcapCommand({"--extcap-interface", "capbridge-" + kBoard, "--extcap-config"}), env);
    ASSERT_EQ(config.Wait(5s), 0) << config.Err();
    EXPECT_NE(config.Out().find("{default=5.2}{validation=^(3\\.2|3\\.4|3\\.6|4\\.0|4\\.2|"
                                "4\\.4|4\\.6|5\\.2)(\\.[0-9]+)*$}"),
              std::string::npos)
        << config.Out();

    StreamReader reader(fifo_.path());
    ChildProcess taken(capture, env);
    ASSERT_TRUE(reader.ReadHeader(5s)) << taken.Err();
    taken.Signal(SIGTERM);
    EXPECT_EQ(taken.Wait(5s), 0) << taken.Err();
    EXPECT_NE(taken.Out().find(" info: radio format for Wireshark 5.2\n"), std::string::npos)
        << taken.Out();
}

TEST_F(ExtcapCapture, TheCaptureFilterKeepsOnlyWhatItMatches) {
    // Frame kind 2 (BLE) only.
    StartCapture("ethernet", {"--extcap-capture-filter", "ether proto 0xfff1 and ether[14] == 2"});
    std::vector<Bytes> kept;
    for (uint8_t i = 0; i < 12; ++i) {
        const Bytes frame = AdapterFrame(i % 3, i);
        ASSERT_TRUE(port_->Write(frame));
        if (i % 3 == 2) kept.push_back(frame);
    }
    ASSERT_TRUE(port_->Write(testbed::MakeEthernetFrame(0x0800, Bytes(40, 2))));
    ReadBack(kept);
    EXPECT_FALSE(reader_->Next(300ms)) << "a frame the filter does not match";
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(2s), 0);
}

// The host's own frames on the board's port (here sent out of the device
// as the host's IPv6 would be) are not the board's.
TEST_F(ExtcapCapture, OnlyWhatArrivesFromTheBoardIsCaptured) {
    StartCapture("ethernet");
    testbed::SendSocket host(kBoard);
    ASSERT_TRUE(host.ok());
    const Bytes outgoing = AdapterFrame(0, 0x40);
    const Bytes arriving = AdapterFrame(0, 0x80);
    ASSERT_TRUE(host.Send(outgoing.data(), outgoing.size()));
    // It left through the board's port: the board's end of the tap got it.
    EXPECT_EQ(port_->Read(3s), outgoing);
    ASSERT_TRUE(port_->Write(arriving));
    ReadBack({arriving});
    EXPECT_FALSE(reader_->Next(300ms)) << "the host's own frame was captured";
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(2s), 0);
}

// Names that differ only in characters an interface value cannot hold as
// they are: each value captures its own board, every time.
TEST_F(ExtcapCapture, BoardsWhoseNamesLookAlikeAreEachCapturedByTheirOwnValue) {
    const std::vector<std::pair<std::string, std::string>> boards = {
        {"b|x", "b_7Cx"}, {"b&x", "b_26x"}, {"b_x", "b_5Fx"}};
    std::vector<std::unique_ptr<testbed::TapPort>> ports;
    for (const auto& board : boards) {
        ASSERT_TRUE(AddBoard(*ns_, board.first)) << board.first;
        ports.push_back(std::make_unique<testbed::TapPort>(board.first));
        ASSERT_TRUE(ports.back()->ok());
    }
    for (size_t i = 0; i < boards.size(); ++i) {
        SCOPED_TRACE(boards[i].first);
        StartCapture("ethernet", {}, boards[i].second);
        for (size_t j = 0; j < boards.size(); ++j)
            ASSERT_TRUE(ports[j]->Write(AdapterFrame(0, static_cast<uint8_t>(16 * j))));
        ReadBack({AdapterFrame(0, static_cast<uint8_t>(16 * i))});
        EXPECT_FALSE(reader_->Next(300ms)) << "another board's frame";
        program_->Signal(SIGTERM);
        EXPECT_EQ(program_->Wait(2s), 0);
    }
}

}  // namespace
}  // namespace extcaptest
