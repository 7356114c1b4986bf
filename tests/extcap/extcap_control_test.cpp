// SPDX-License-Identifier: BSD-3-Clause
// A capture with the control pipes of Wireshark's window: the toolbar's Log
// window fed as the log is written, the counts in the status bar, a board
// gone told at once in a dialog while the stream ends whole, and a program
// that ends early never leaving the window waiting on its pipe.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include "board_on_tap.h"
#include "extcap_bed.h"
#include "wait.h"
#include "window_control.h"

namespace extcaptest {
namespace {

using namespace std::chrono_literals;

const std::string kBoard = BoardOnTap::kBoardDevice;
const std::string kInterface = "capbridge-" + kBoard;
constexpr uint8_t kLogControl = 0;
constexpr uint8_t kNoControl = 255;

class ExtcapControl : public BoardOnTap, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        BoardOnTap::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(window_.ok());
    }

    // Starts the capture as the window does: its reader first, the
    // program, then its writer once the capture runs.
    void StartCapture(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--format", GetParam()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto control = window_.Arguments();
        args.insert(args.end(), control.begin(), control.end());
        ASSERT_TRUE(window_.OpenReader());
        reader_ = std::make_unique<StreamReader>(fifo_.path());
        program_ = std::make_unique<ChildProcess>(CaptureCommand(kInterface, fifo_.path(), args),
                                                  BasicEnvironment());
        ASSERT_TRUE(program_->started());
        ASSERT_TRUE(reader_->ReadHeader(5s)) << program_->Err();
        ASSERT_TRUE(window_.OpenWriterAndSayReady(5s)) << program_->Err();
    }

    void SendAndReadBack(size_t count) {
        for (uint8_t i = 0; i < count; ++i) ASSERT_TRUE(port_->Write(AdapterFrame(0, i)));
        for (size_t i = 0; i < count; ++i) ASSERT_TRUE(reader_->Next(3s)) << program_->Err();
    }

    WindowControl window_;
    std::unique_ptr<StreamReader> reader_;
    std::unique_ptr<ChildProcess> program_;
};

TEST_P(ExtcapControl, TheLogWindowShowsTheLogAndTheEndShowsTheCounts) {
    StartCapture({"--log-level", "info"});
    const std::string started =
        "info: capturing " + kBoard + " as " + kInterface + " in " + GetParam() + " format";
    ASSERT_TRUE(window_.WaitForControl(kLogControl, started, 5s)) << program_->Out();
    SendAndReadBack(5);
    program_->Signal(SIGTERM);
    const std::string ended = kInterface + ": capture ended (stopped): 5 frames received";
    const auto status = window_.WaitFor(kCommandStatusBar, ended, 5s);
    ASSERT_TRUE(status) << program_->Out();
    EXPECT_EQ(status->control, kNoControl);
    EXPECT_EQ(program_->Wait(5s), 0);
    EXPECT_EQ(program_->Err(), "");
    EXPECT_TRUE(reader_->EndsCleanly(1s));

    // Each log line once, in order, as the log has them: the first one
    // clears what an earlier capture left in the Log window.
    std::vector<std::string> logged;
    for (const auto& message : window_.seen()) {
        if (message.control != kLogControl) continue;
        EXPECT_EQ(message.command, logged.empty() ? kCommandSet : kCommandAdd) << message.payload;
        EXPECT_EQ(message.payload.back(), '\n') << message.payload;
        logged.push_back(message.payload.substr(0, message.payload.size() - 1));
    }
    EXPECT_EQ(logged, Lines(program_->Out()));
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find(ended), std::string::npos) << logged.back();
}

TEST_P(ExtcapControl, ABoardGoneIsToldAtOnceWhileTheStreamEndsWhole) {
    StartCapture();
    SendAndReadBack(5);
    port_.reset();
    ASSERT_TRUE(ns_->DeleteLink(kBoard));
    const auto gone =
        window_.WaitFor(kCommandError, "the sniffer board " + kBoard + " is gone", 2s);
    ASSERT_TRUE(gone) << program_->Err();
    EXPECT_EQ(gone->control, kNoControl);
    EXPECT_NE(gone->payload.find("the 5 frames captured before are written"), std::string::npos)
        << gone->payload;
    // Its counts come right behind it, before anything else: the window
    // drops what comes once it has reloaded its interfaces.
    const std::string ended = kInterface + ": capture ended (the board is gone): 5 frames received";
    ASSERT_TRUE(window_.WaitFor(kCommandStatusBar, ended, 2s)) << program_->Err();
    const auto& seen = window_.seen();
    const auto error = std::find_if(seen.begin(), seen.end(), [](const ControlMessage& message) {
        return message.command == kCommandError;
    });
    ASSERT_NE(error + 1, seen.end());
    EXPECT_EQ(error[1].command, kCommandStatusBar) << error[1].payload;
    EXPECT_EQ(error[1].payload.rfind(ended, 0), 0u) << error[1].payload;
    // The stream ends at once, so the capture's other interfaces go on.
    EXPECT_TRUE(reader_->EndsCleanly(2s));
    if (reader_->pcapng()) {
        ASSERT_EQ(reader_->interfaces().size(), 1u);
        EXPECT_EQ(reader_->interfaces()[0].delivered, 5u);
    }
    // The program holds the window's pipe until it is stopped.
    EXPECT_FALSE(program_->Wait(300ms));
    EXPECT_FALSE(window_.ProgramClosed());
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(5s), 2);
    // Standard error, shown when the whole capture ends, says it as well:
    // the window drops the dialog if it reloaded its interfaces first.
    EXPECT_NE(program_->Err().find(gone->payload), std::string::npos) << program_->Err();
}

TEST_P(ExtcapControl, TheStatusBarShowsTheCountsWhileFramesCome) {
    StartCapture();
    std::atomic<bool> sending{true};
    std::thread trickle([&] {
        for (uint8_t i = 0; sending; ++i) {
            port_->Write(AdapterFrame(0, i));
            std::this_thread::sleep_for(50ms);
        }
    });
    std::thread drain([&] {
        while (reader_->Next(2s)) {
        }
    });
    const auto counts = window_.WaitFor(kCommandStatusBar, kInterface + ": capturing: ", 30s);
    program_->Signal(SIGTERM);
    sending = false;
    trickle.join();
    drain.join();
    ASSERT_TRUE(counts) << program_->Out();
    std::smatch numbers;
    ASSERT_TRUE(std::regex_search(counts->payload, numbers,
                                  std::regex("capturing: ([0-9]+) frames received, 0 dropped")))
        << counts->payload;
    EXPECT_GT(std::stoul(numbers[1]), 0u);
    EXPECT_EQ(program_->Wait(5s), 0);
}

// A window that never reads (its toolbar gone, say): the capture starts a
// few seconds late and ends as one without control pipes.
TEST_P(ExtcapControl, WithoutTheWindowsReaderItCapturesAsWithoutPipes) {
    std::vector<std::string> args = {"--format", GetParam()};
    const auto control = window_.Arguments();
    args.insert(args.end(), control.begin(), control.end());
    reader_ = std::make_unique<StreamReader>(fifo_.path());
    program_ = std::make_unique<ChildProcess>(CaptureCommand(kInterface, fifo_.path(), args),
                                              BasicEnvironment());
    ASSERT_TRUE(reader_->ReadHeader(10s)) << program_->Err();
    ASSERT_TRUE(window_.OpenWriterAndSayReady(5s)) << program_->Err();
    SendAndReadBack(3);
    port_.reset();
    ASSERT_TRUE(ns_->DeleteLink(kBoard));
    EXPECT_EQ(program_->Wait(5s), 2);
    EXPECT_NE(program_->Err().find("the sniffer board " + kBoard + " is gone"), std::string::npos)
        << program_->Err();
    EXPECT_TRUE(reader_->EndsCleanly(1s));
}

INSTANTIATE_TEST_SUITE_P(Formats, ExtcapControl, ::testing::Values("ethernet", "radio"));

struct EarlyEndCase {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

class ExtcapControlEarlyEnd : public ::testing::TestWithParam<EarlyEndCase> {};

// The window opens its end of the pipe it writes once the capture has
// started, waiting for the program's end: a program that has already
// decided to end still lets it in, so the window never hangs.
TEST_P(ExtcapControlEarlyEnd, StillLetsTheWindowIn) {
    if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root";
    testbed::TestNamespace ns;
    ASSERT_TRUE(ns.ok());
    Fifo fifo;
    WindowControl window;
    ASSERT_TRUE(fifo.ok() && window.ok());
    ASSERT_TRUE(window.OpenReader());
    StreamReader reader(fifo.path());
    auto args = GetParam().args;
    const auto control = window.Arguments();
    args.insert(args.end(), control.begin(), control.end());
    ChildProcess program(CaptureCommand("capbridge-" + kBoard, fifo.path(), args),
                         BasicEnvironment());
    ASSERT_TRUE(testbed::WaitUntil(
        [&] { return program.Err().find(GetParam().error) != std::string::npos; }, 5s, 10ms))
        << program.Err();
    EXPECT_TRUE(window.OpenWriterAndSayReady(5s));
    EXPECT_EQ(program.Wait(5s), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtcapControlEarlyEnd,
    ::testing::Values(EarlyEndCase{"NoSuchBoard",
                                   {},
                                   "no sniffer board "
                                   "qavboard0"},
                      EarlyEndCase{"RefusedRequest", {"--format", "bogus"}, "--format takes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace extcaptest
