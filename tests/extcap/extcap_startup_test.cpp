// SPDX-License-Identifier: BSD-3-Clause
// The capture verb at its edges, run directly as Wireshark runs it: errors at
// start reach the fifo's reader (the program opens the fifo before it
// reports, so Wireshark's reader does not wait on it forever), and a stop is
// obeyed at any moment: before the reader comes, while a reader stalls, and
// while the board sends faster than the program keeps up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "extcap_bed.h"
#include "frame_port.h"
#include "spawned_program.h"
#include "wait.h"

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
        // getopt takes "--fifo" as the filter; the fifo is the one before.
        StartErrorCase{"AValueThatReadsAsTheFifoOption",
                       kInterface,
                       {"--extcap-capture-filter", "--fifo", "--format", "text"},
                       false,
                       "--format takes one of: radio ethernet"},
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

// A stop that comes before the program has done anything (here held back by
// the starter until the program lets it through) ends it as any stop does.
TEST_F(ExtcapStart, AStopBeforeTheProgramHasStartedIsObeyed) {
    for (const int signal : {SIGTERM, SIGINT}) {
        ChildStart start;
        start.blockedSignals = {signal};
        ChildProcess program(CaptureCommand(kInterface, fifo_.path()), BasicEnvironment(), start);
        ASSERT_TRUE(program.started());
        program.Signal(signal);
        EXPECT_EQ(program.Wait(5s), 0) << signal;
        EXPECT_EQ(program.Err(), "") << signal;
    }
}

// Started with standard input and output closed: the descriptors the
// program makes do not take their numbers, so the log it writes to standard
// output goes nowhere instead of into the stop request.
TEST_F(ExtcapStart, ClosedStandardStreamsLeaveTheCaptureAlone) {
    StreamReader reader(fifo_.path());
    ChildStart start;
    start.closedDescriptors = {STDIN_FILENO, STDOUT_FILENO};
    ChildProcess program(
        CaptureCommand(kInterface, fifo_.path(), {"--format", "ethernet", "--log-level", "debug"}),
        BasicEnvironment(), start);
    ASSERT_TRUE(reader.ReadHeader(5s)) << program.Err();
    testbed::TapPort port(kBoard);
    const Bytes frame = AdapterFrame(0, 9);
    ASSERT_TRUE(port.Write(frame));
    const auto record = reader.Next(3s);
    ASSERT_TRUE(record) << "the capture ended: " << program.Err();
    EXPECT_EQ(record->frame, frame);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(2s), 0);
    EXPECT_EQ(program.Err(), "");
}

// A fifo removed while the program waits for its reader: the program ends
// with a message, and makes no file in its place.
TEST_F(ExtcapStart, AFifoRemovedBeforeItsReaderCameEndsTheWait) {
    ChildProcess program(CaptureCommand(kInterface, fifo_.path()), BasicEnvironment());
    ASSERT_TRUE(WaitUntilPolling(program.pid(), 5s)) << "the program never waited for the reader";
    ASSERT_EQ(unlink(fifo_.path().c_str()), 0);
    EXPECT_EQ(program.Wait(5s), 1);
    EXPECT_NE(program.Err().find("was removed before its reader came"), std::string::npos)
        << program.Err();
    EXPECT_EQ(FileSize(fifo_.path()), -1) << "a file took the fifo's place";
}

// A log file that is no regular file (a fifo without a reader would hold the
// program) is refused as other start-up errors are: through the fifo.
TEST_F(ExtcapStart, ALogFileThatIsNoRegularFileIsRefused) {
    const std::string logFifo = fifo_.path() + ".log";
    ASSERT_EQ(mkfifo(logFifo.c_str(), 0600), 0);
    StreamReader reader(fifo_.path());
    ChildProcess program(CaptureCommand(kInterface, fifo_.path(), {"--log-file", logFifo}),
                         BasicEnvironment());
    EXPECT_EQ(program.Wait(5s), 1) << program.Err();
    EXPECT_NE(program.Err().find("cannot open the log file " + logFifo + ": not a regular file"),
              std::string::npos)
        << program.Err();
    EXPECT_TRUE(reader.WriterCameAndLeft()) << "the program never opened the fifo";
    unlink(logFifo.c_str());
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

// Reads the fifo at about 100 kB/s into memory, as a loaded Wireshark
// does, until told to take the rest at once, then to the writer's end.
class SlowReader {
public:
    explicit SlowReader(const std::string& fifo)
        : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowReader() {
        hurry_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    size_t Taken() const { return taken_; }
    // The writer's end reached within the deadline: all the stream.
    std::optional<std::string> Rest(std::chrono::milliseconds deadline) {
        hurry_ = true;
        if (!testbed::WaitUntil([&] { return ended_.load(); }, deadline,
                                std::chrono::milliseconds(5)))
            return std::nullopt;
        thread_.join();
        return bytes_;
    }

private:
    void Run() {
        constexpr size_t kChunk = 1000;  // each 10 ms
        bool writerCame = false;
        char buffer[kChunk];
        while (fd_ >= 0) {
            pollfd wait{fd_, POLLIN, 0};
            poll(&wait, 1, 10);
            const ssize_t got = read(fd_, buffer, hurry_ ? sizeof buffer : kChunk);
            if (got > 0) {
                writerCame = true;
                bytes_.append(buffer, static_cast<size_t>(got));
                taken_ = bytes_.size();
            } else if (got == 0 && writerCame && (wait.revents & POLLHUP)) {
                break;
            }
            if (!hurry_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ended_ = true;
    }

    int fd_;
    std::string bytes_;
    std::atomic<size_t> taken_{0};
    std::atomic<bool> hurry_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// What libpcap reads of a capture file: its packets, or its error.
struct LibpcapReading {
    size_t packets = 0;
    std::string error;  // empty: the file read to its end
};

LibpcapReading ReadWithLibpcap(const std::string& file) {
    LibpcapReading reading;
    char errorText[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = pcap_open_offline(file.c_str(), errorText);
    if (!capture) {
        reading.error = errorText;
        return reading;
    }
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int status = 0;
    while ((status = pcap_next_ex(capture, &header, &data)) == 1) ++reading.packets;
    if (status != PCAP_ERROR_BREAK) reading.error = pcap_geterr(capture);
    pcap_close(capture);
    return reading;
}

// A reader that keeps reading, but slower than a flooding board: after a
// stop the stream still ends on a whole record, and libpcap reads it to its
// end.
class ExtcapSlowReader : public ExtcapStart, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExtcapSlowReader, GetsAStreamThatEndsOnAWholeRecord) {
    const std::string format = GetParam();
    SlowReader reader(fifo_.path());
    ChildProcess program(CaptureCommand(kInterface, fifo_.path(), {"--format", format}),
                         BasicEnvironment());
    ASSERT_TRUE(program.started());
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        testbed::TapPort port(kBoard);
        // One radio, so that libpcap reads the radio format too.
        Bytes frame = AdapterFrame(0, 4);
        frame.resize(900, 0x5A);
        while (flooding && port.Write(frame)) {
        }
    });
    // The pipe full and more behind it: the program's writes wait on the reader.
    const bool behind = testbed::WaitUntil([&] { return reader.Taken() > 40000; }, 10s,
                                           std::chrono::milliseconds(10));
    program.Signal(SIGTERM);
    const auto status = program.Wait(5s);
    flooding = false;
    flood.join();
    ASSERT_TRUE(behind) << "the reader never fell behind: " << program.Err();
    EXPECT_EQ(status, 0) << program.Err();
    EXPECT_EQ(program.Err(), "");
    const auto stream = reader.Rest(5s);
    ASSERT_TRUE(stream) << "the stream never ended";
    const std::string file = fifo_.path() + ".capture";
    std::ofstream(file, std::ios::binary) << *stream;
    const LibpcapReading read = ReadWithLibpcap(file);
    EXPECT_EQ(read.error, "") << stream->size() << " bytes, " << read.packets << " packets";
    EXPECT_GT(read.packets, 0u);
    unlink(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, ExtcapSlowReader, ::testing::Values("ethernet", "radio"));

}  // namespace
}  // namespace extcaptest
