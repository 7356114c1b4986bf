// SPDX-License-Identifier: BSD-3-Clause
// The capture verb run directly, the way Wireshark runs it, into a fifo the
// test reads as the frames come: timing at a trickle, every way a capture
// ends, and the capture filter.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "extcap_bed.h"
#include "frame_port.h"

namespace extcaptest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

const std::string kBoard = "qavboard0";

// An adapter frame of the given kind: header bytes after the kind, then a
// radio frame long enough for every layout.
Bytes AdapterFrame(uint8_t kind, uint8_t marker) {
    std::vector<uint8_t> payload = {kind, 11, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t i = 0; i < 12; ++i) payload.push_back(static_cast<uint8_t>(marker + i));
    return testbed::MakeEthernetFrame(0xFFF1, payload);
}

uint64_t Nanoseconds(Clock::time_point time) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

class ExtcapCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root";
        ns_ = std::make_unique<testbed::TestNamespace>();
        ASSERT_TRUE(ns_->ok());
        ASSERT_TRUE(AddBoard(*ns_, kBoard));
        port_ = std::make_unique<testbed::TapPort>(kBoard);
        ASSERT_TRUE(port_->ok());
        ASSERT_TRUE(fifo_.ok());
    }

    // Starts the capture and reads the stream's header: from then on the
    // link is captured.
    void StartCapture(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--capture", "--extcap-interface", "capbridge-" + kBoard,
                                         "--fifo", fifo_.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        reader_ = std::make_unique<PcapStreamReader>(fifo_.path());
        program_ = std::make_unique<ChildProcess>(ExtcapCommand(args), BasicEnvironment());
        ASSERT_TRUE(program_->started());
        ASSERT_TRUE(reader_->ReadHeader(5s)) << program_->Err();
        EXPECT_EQ(reader_->linkType(), 1u);
    }

    // Sends frames and reads each back, byte for byte.
    void SendAndReadBack(const std::vector<Bytes>& frames) {
        for (const auto& frame : frames) ASSERT_TRUE(port_->Write(frame));
        for (const auto& frame : frames) {
            const auto record = reader_->Next(3s);
            ASSERT_TRUE(record) << program_->Err();
            EXPECT_EQ(record->frame, frame);
        }
    }

    // The time from the stop to the program's end, and its status.
    std::pair<std::chrono::milliseconds, std::optional<int>> TimeToExit() {
        const auto start = std::chrono::steady_clock::now();
        const auto status = program_->Wait(5s);
        return {std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start),
                status};
    }

    std::unique_ptr<testbed::TestNamespace> ns_;
    std::unique_ptr<testbed::TapPort> port_;
    Fifo fifo_;
    std::unique_ptr<PcapStreamReader> reader_;
    std::unique_ptr<ChildProcess> program_;
};

// The bound: each frame in the fifo within 50 ms of its arrival, at
// one frame a second, stamped with its arrival to the millisecond. A wide
// margin: the tap hands a frame to the kernel in microseconds.
TEST_F(ExtcapCapture, TrickleFramesArriveAtOnceWithTheirArrivalTime) {
    StartCapture();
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
    int signal;  // 0: the reader goes away instead
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class ExtcapStop : public ExtcapCapture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ExtcapStop, EndsWithinASecondWithTheStreamWhole) {
    StartCapture();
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
    if (GetParam().signal) {
        EXPECT_TRUE(reader_->EndsCleanly(1s)) << "trailing bytes or no end";
    }
    EXPECT_EQ(program_->Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Stops, ExtcapStop,
                         ::testing::Values(StopCase{"Sigterm", SIGTERM}, StopCase{"Sigint", SIGINT},
                                           StopCase{"ReaderGone", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtcapCapture, ABoardThatDisappearsEndsTheCaptureWithAMessage) {
    StartCapture();
    std::vector<Bytes> frames;
    for (uint8_t i = 0; i < 5; ++i) frames.push_back(AdapterFrame(0, i));
    SendAndReadBack(frames);
    port_.reset();
    ASSERT_TRUE(ns_->DeleteLink(kBoard));
    const auto [took, status] = TimeToExit();
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_LT(took, 1000ms);
    EXPECT_NE(program_->Err().find("the sniffer board " + kBoard + " is gone"), std::string::npos)
        << program_->Err();
    EXPECT_TRUE(reader_->EndsCleanly(1s));
}

TEST_F(ExtcapCapture, TheCaptureFilterKeepsOnlyWhatItMatches) {
    // Frame kind 2 (BLE) only.
    StartCapture({"--extcap-capture-filter", "ether proto 0xfff1 and ether[14] == 2"});
    std::vector<Bytes> kept;
    for (uint8_t i = 0; i < 12; ++i) {
        const Bytes frame = AdapterFrame(i % 3, i);
        ASSERT_TRUE(port_->Write(frame));
        if (i % 3 == 2) kept.push_back(frame);
    }
    ASSERT_TRUE(port_->Write(testbed::MakeEthernetFrame(0x0800, Bytes(40, 2))));
    for (const auto& frame : kept) {
        const auto record = reader_->Next(3s);
        ASSERT_TRUE(record) << program_->Err();
        EXPECT_EQ(record->frame, frame);
    }
    EXPECT_FALSE(reader_->Next(300ms)) << "a frame the filter does not match";
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(2s), 0);
}

}  // namespace
}  // namespace extcaptest
