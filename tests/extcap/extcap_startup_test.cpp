// SPDX-License-Identifier: BSD-3-Clause
// The capture verb at its edges, run directly as Wireshark runs it: errors at
// start reach the fifo's reader (the program opens the fifo before it
// reports, so Wireshark's reader does not wait on it forever), and a stop is
// obeyed at any moment: before the reader comes, while a reader stalls, and
// while the board sends faster than the program keeps up.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "extcap_bed.h"
#include "frame_port.h"
#include "spawned_program.h"

namespace extcaptest {
namespace {

using namespace std::chrono_literals;

const std::string kBoard = "qavboard0";
const std::string kInterface = "capbridge-" + kBoard;

class ExtcapStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root";
        ns_.emplace();
        ASSERT_TRUE(ns_->ok());
        ASSERT_TRUE(AddBoard(*ns_, kBoard));
        ASSERT_TRUE(fifo_.ok());
    }

    std::optional<testbed::TestNamespace> ns_;
    Fifo fifo_;
};

struct StartErrorCase {
    const char* name;
    std::string interface;
    std::vector<std::string> extra;
    bool unprivileged;  // run without capture rights
    const char* message;
    friend void PrintTo(const StartErrorCase& c, std::ostream* out) { *out << c.name; }
};

class ExtcapStartError : public ExtcapStart,
                         public ::testing::WithParamInterface<StartErrorCase> {};

// Wireshark's reader opens the fifo and waits for it: the program opens it,
// writes nothing, reports on standard error and exits 1, at once.
TEST_P(ExtcapStartError, OpensTheFifoThenReportsAndExits) {
    const StartErrorCase& c = GetParam();
    ASSERT_TRUE(fifo_.Share());
    StreamReader reader(fifo_.path());
    auto command = CaptureCommand(c.interface, fifo_.path(), c.extra);
    if (c.unprivileged) command = testbed::AsUnprivilegedUser(command);
    ChildProcess program(command, BasicEnvironment());
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.Wait(5s), 1) << program.Err();
    EXPECT_NE(program.Err().find(c.message), std::string::npos) << program.Err();
    EXPECT_TRUE(reader.WriterCameAndLeft()) << "the program never opened the fifo";
    EXPECT_EQ(reader.Unread(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ExtcapStartError,
    ::testing::Values(
        StartErrorCase{"NoCaptureRights",
                       kInterface,
                       {},
                       true,
                       "capturing needs root or the capabilities cap_net_raw,cap_net_admin"},
        StartErrorCase{"BadFilter",
                       kInterface,
                       {"--extcap-capture-filter", "udp port"},
                       false,
                       "the capture filter \"udp port\" does not compile"},
        StartErrorCase{"NoSuchBoard", "capbridge-nosuch", {}, false, "no sniffer board nosuch"},
        StartErrorCase{"ForeignInterface", "randpkt", {}, false, "not an interface"},
        StartErrorCase{"ValueOutsideTheChoices",
                       kInterface,
                       {"--format", "text"},
                       false,
                       "--format takes one of: radio ethernet"},
        StartErrorCase{"UnknownOption", kInterface, {"--bogus"}, false, "unknown option --bogus"},
        StartErrorCase{"LogFileCannotBeWritten",
                       kInterface,
                       {"--log-file", "/nonexistent/folder/log"},
                       false,
                       "cannot open the log file /nonexistent/folder/log"}),
    [](const auto& info) { return std::string(info.param.name); });

// Wireshark stops a capture whose fifo it has not opened yet (a stop right
// after the start): a clean end, no error.
TEST_F(ExtcapStart, AStopBeforeTheReaderComesEndsCleanly) {
    for (const int signal : {SIGTERM, SIGINT}) {
        ChildProcess program(CaptureCommand(kInterface, fifo_.path()), BasicEnvironment());
        ASSERT_TRUE(WaitForStopHandler(program.pid(), 5s));
        program.Signal(signal);
        EXPECT_EQ(program.Wait(1s), 0) << signal;
        EXPECT_EQ(program.Err(), "") << signal;
    }
}

// A capture that writes its log, and its end: the counts at the default
// level, the start at info.
TEST_F(ExtcapStart, TheLogTellsWhatTheCaptureDid) {
    const std::string log = fifo_.path() + ".log";
    StreamReader reader(fifo_.path());
    ChildProcess program(
        CaptureCommand(kInterface, fifo_.path(),
                       {"--format", "ethernet", "--log-level", "info", "--log-file", log}),
        BasicEnvironment());
    ASSERT_TRUE(reader.ReadHeader(5s)) << program.Err();
    testbed::TapPort port(kBoard);
    ASSERT_TRUE(port.Write(AdapterFrame(0, 1)));
    ASSERT_TRUE(reader.Next(3s));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(2s), 0);
    EXPECT_EQ(program.Err(), "");
    const std::string text = testbed::ReadFile(log);
    EXPECT_NE(text.find(" info: capturing qavboard0 as capbridge-qavboard0 in ethernet format"),
              std::string::npos)
        << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex(" message: capbridge-qavboard0: capture ended \\(stopped\\): 1 frames "
                         "received, 0 dropped before\n")))
        << text;
    EXPECT_EQ(program.Out(), text) << "standard output carries the log during a capture";
}

// A reader that stops reading cannot hold a stop request: the program's
// write gives up within the stop's grace.
TEST_F(ExtcapStart, AStalledReaderCannotHoldAStop) {
    StreamReader reader(fifo_.path());
    ChildProcess program(CaptureCommand(kInterface, fifo_.path(), {"--format", "ethernet"}),
                         BasicEnvironment());
    ASSERT_TRUE(reader.ReadHeader(5s)) << program.Err();
    testbed::TapPort port(kBoard);
    // Large frames, until the pipe holds no more however many come: the
    // program's write waits.
    Bytes frame = AdapterFrame(0, 2);
    frame.resize(1400, 0x5A);
    int unread = -1, unchanged = 0;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (unchanged < 10 && std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(port.Write(frame));
        std::this_thread::sleep_for(10ms);
        const int now = reader.Unread();
        unchanged = now == unread && now > 32768 ? unchanged + 1 : 0;
        unread = now;
    }
    ASSERT_EQ(unchanged, 10) << "the pipe never filled: " << unread << " bytes";
    const auto stopped = std::chrono::steady_clock::now();
    program.Signal(SIGTERM);
    const auto status = program.Wait(5s);
    EXPECT_EQ(status, 0) << program.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
    EXPECT_EQ(program.Err(), "");
}

// The program slowed down (SLOW_FRAMES_MICROSECONDS per frame, by a preloaded
// pcap_dispatch) below what its board sends: it still writes while frames
// keep coming, obeys a stop at once, stays small, and counts what the kernel
// dropped for it.
class ExtcapSlowProgram : public ExtcapStart, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExtcapSlowProgram, KeepsWritingStopsAtOnceAndCountsTheDrops) {
    const std::string format = GetParam();
    const std::string log = fifo_.path() + ".log";
    StreamReader reader(fifo_.path());
    auto env = BasicEnvironment();
    env.push_back(std::string("LD_PRELOAD=") + EXTCAP_SLOW_FRAMES);
    env.push_back("SLOW_FRAMES_MICROSECONDS=50");
    // A sanitizer build's runtime would want to come first.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    ChildProcess program(
        CaptureCommand(kInterface, fifo_.path(), {"--format", format, "--log-file", log}), env);
    ASSERT_TRUE(reader.ReadHeader(5s)) << program.Err();

    std::atomic<bool> flooding{true};
    std::atomic<uint64_t> sent{0};
    std::thread flood([&] {
        testbed::TapPort port(kBoard);
        const Bytes frame = AdapterFrame(0, 3);
        while (flooding && port.Write(frame)) ++sent;
    });
    // Frames keep coming out while the board floods the link.
    uint64_t read = 0;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end && reader.Next(1s)) ++read;
    EXPECT_GT(read, 1000u) << "nothing came out while frames kept coming";
    const long peakKb = PeakMemoryKb(program.pid());
    const auto stopped = std::chrono::steady_clock::now();
    program.Signal(SIGTERM);
    while (reader.Next(5s)) ++read;  // to the stream's end
    const auto status = program.Wait(5s);
    const auto took = std::chrono::steady_clock::now() - stopped;
    flooding = false;
    flood.join();
    EXPECT_EQ(status, 0) << program.Err();
    EXPECT_LT(took, 1s);
    // The ring (16 MiB) and the batch buffer, however long the flood lasts.
    EXPECT_LT(peakKb, 64 * 1024);
    EXPECT_TRUE(reader.EndsCleanly(1s));

    const std::string text = testbed::ReadFile(log);
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(
        text, counts,
        std::regex("capture ended \\(stopped\\): ([0-9]+) frames received, ([0-9]+) "
                   "dropped before")))
        << text;
    const uint64_t received = std::stoull(counts[1]), dropped = std::stoull(counts[2]);
    EXPECT_EQ(received, read);
    EXPECT_GT(dropped, 0u) << "the kernel's drops are not counted";
    EXPECT_LE(received + dropped, sent.load());
    if (reader.pcapng()) {
        ASSERT_EQ(reader.interfaces().size(), 1u);
        EXPECT_EQ(reader.interfaces()[0].received, received);
        EXPECT_EQ(reader.interfaces()[0].dropped, dropped);
        EXPECT_EQ(reader.interfaces()[0].delivered, read);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExtcapSlowProgram, ::testing::Values("ethernet", "radio"));

}  // namespace
}  // namespace extcaptest
