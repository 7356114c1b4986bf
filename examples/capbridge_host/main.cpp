// SPDX-License-Identifier: BSD-3-Clause
// capbridge_host: an example host of the capbridge library. It lists the
// boards' interfaces and the TAP adapters, captures a board's frames on a
// thread of its own, forwards them to a TAP adapter, writes the 802.15.4
// frames into a capture file, and stops cleanly on Ctrl-C or a limit.
//
// Only capbridge.h is used. Against an installed library:
//   c++ -std=c++17 *.cpp $(pkg-config --cflags --libs capbridge) -pthread
// or in CMake: find_package(capbridge) and link capbridge::capbridge.
#include <capbridge.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "capbridge_handles.h"
#include "frame_forwarder.h"
#include "host_options.h"
#include "status_report.h"

namespace {

using Clock = std::chrono::steady_clock;

void PrintList(const char* label, const host::InterfaceList& list) {
    if (list.size() == 0) std::printf("%s: none\n", label);
    for (int32_t i = 0; i < list.size(); ++i)
        std::printf("%s: id %d  %s\n", label, static_cast<int>(list[i].id), list[i].name ? list[i].name : "(unnamed)");
}

const InterfaceEntry* Pick(const host::InterfaceList& list, const std::string& name, const char* what) {
    const InterfaceEntry* entry = list.Find(name);
    if (!entry) {
        if (name.empty())
            std::fprintf(stderr, "capbridge_host: no %s found\n", what);
        else
            std::fprintf(stderr, "capbridge_host: no %s named \"%s\" (see --list)\n", what, name.c_str());
    }
    return entry;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Ctrl-C and termination are taken by the main thread with sigtimedwait, not
// by a handler: the stop then runs as ordinary code on the main thread.
// Blocked before the capture thread starts, so that thread inherits the mask.
sigset_t BlockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

// Waits up to the given time for a stop signal; true when one came.
bool StopSignalWithin(const sigset_t& set, std::chrono::milliseconds wait) {
    timespec timeout{0, static_cast<long>(wait.count()) * 1000000L};
    return sigtimedwait(&set, nullptr, &timeout) > 0;
}

// Everything a run holds, in the order it is set up. Members end in reverse
// order: the board and the TAP adapter are closed (when still open), the
// consumer's target goes, the bindings are restored, the capture file is
// written out and closed, the discovery arrays are released and the library
// is torn down.
struct Session {
    host::PcapAccess access;
    host::InterfaceList boards{host::InterfaceList::Kind::kBoards};
    host::InterfaceList taps{host::InterfaceList::Kind::kTapAdapters};
    const InterfaceEntry* board = nullptr;
    const InterfaceEntry* tap = nullptr;  // none: no forwarding
    std::optional<host::CaptureFileHandle> file;
    std::optional<host::SwitchedOffBindings> bindings;
    host::ForwardingTarget target;
    std::optional<host::ForwardingScope> forwarding;
    std::optional<host::OpenInterface> tapOpen;
    std::optional<host::OpenInterface> boardOpen;
};

struct RunOutcome {
    const char* stopReason = "";
    bool failed = false;  // the capture ended on its own, before any limit
    double seconds = 0;
};

void SwitchOffBindings(const host::HostOptions& options, Session& session) {
    const InterfaceEntry& board = *session.board;
    const bool keepIpv6 = options.bindings == host::BindingChange::kAllButIpv6;
    if (!options.quiet) std::printf("IPv6 bound to %s: %s\n", board.name, GetTypeOfInterface(&board) ? "yes" : "no");
    session.bindings.emplace(board, keepIpv6);
    if (!options.quiet)
        std::printf("bindings to %s switched off%s; restored at the end\n", board.name, keepIpv6 ? " (IPv6 kept)" : "");
}

// Lists the interfaces, picks the board and the TAP adapter, creates the
// capture file, switches the bindings off, attaches the consumer and opens
// both interfaces. An exit status when the host is done before capturing.
std::optional<int> SetUp(const host::HostOptions& options, Session& session) {
    if (options.listOnly || !options.quiet) {
        PrintList("board", session.boards);
        PrintList("TAP adapter", session.taps);
    }
    if (options.listOnly) return 0;

    session.board = Pick(session.boards, options.board, "board interface");
    session.tap = options.forward ? Pick(session.taps, options.tap, "TAP adapter") : nullptr;
    if (!session.board || (options.forward && !session.tap)) return 1;
    const InterfaceEntry& board = *session.board;

    session.file.emplace(options.pcapPath);
    if (!options.pcapPath.empty() && !session.file->get()) {
        std::fprintf(stderr, "capbridge_host: cannot create the capture file %s\n", options.pcapPath.c_str());
        return 1;
    }
    if (options.bindings != host::BindingChange::kNone) SwitchOffBindings(options, session);

    session.target.tap = session.tap;
    session.target.file = session.file->get();
    session.target.limit = options.count;
    session.forwarding.emplace(session.target);
    AttachToInterface(&board, host::ForwardFrame);

    // The TAP adapter first, so that the first frame from the board can be
    // forwarded.
    if (session.tap) {
        session.tapOpen.emplace(*session.tap);
        if (!session.tapOpen->ok()) {
            std::fprintf(stderr, "capbridge_host: cannot open the TAP adapter %s (permissions?)\n", session.tap->name);
            return 1;
        }
    }
    session.boardOpen.emplace(board);
    if (!session.boardOpen->ok()) {
        std::fprintf(stderr, "capbridge_host: cannot open the board interface %s (permissions?)\n", board.name);
        return 1;
    }
    return std::nullopt;
}

bool ShowsLiveStatus(const host::HostOptions& options) { return !options.quiet && isatty(STDOUT_FILENO); }

void PrintCapturing(const host::HostOptions& options, const Session& session) {
    std::printf("capturing on %s", session.board->name);
    if (session.tap) std::printf(", forwarding to %s", session.tap->name);
    if (session.file->get()) std::printf(", writing 802.15.4 frames to %s", options.pcapPath.c_str());
    std::printf("; Ctrl-C stops\n");
}

// Returns why the capture is to stop, showing a live status line meanwhile
// when stdout is a terminal.
const char* WaitForStop(const host::HostOptions& options, Session& session, const sigset_t& stopSignals,
                        const std::atomic<bool>& loopEnded, Clock::time_point start) {
    const bool liveStatus = ShowsLiveStatus(options);
    auto lastStatus = start;
    host::RateMeter rate;
    rate.Add(start, 0);
    for (;;) {
        if (StopSignalWithin(stopSignals, std::chrono::milliseconds(100))) return "interrupted";
        if (session.target.limitReached.load()) return "count reached";
        if (options.duration > 0 && Seconds(Clock::now() - start) >= options.duration) return "duration reached";
        if (loopEnded.load()) return "capture ended on an error";
        const auto now = Clock::now();
        if (liveStatus && now - lastStatus >= std::chrono::milliseconds(500)) {
            const host::TallySnapshot tally = session.target.tally.Snapshot();
            rate.Add(now, tally.frames);
            std::printf("\r\033[K%s", host::StatusLine(tally, rate.PerSecond()).c_str());
            std::fflush(stdout);
            lastStatus = now;
        }
    }
}

// Captures on a thread of its own until a stop signal, a limit or the end of
// the loop.
RunOutcome Run(const host::HostOptions& options, Session& session, const sigset_t& stopSignals) {
    const InterfaceEntry* board = session.board;
    std::atomic<bool> loopEnded{false};
    std::thread capturing([board, &loopEnded] {
        StartPacketCapturingBlocking(board);
        loopEnded.store(true);
    });
    const auto start = Clock::now();
    if (!options.quiet) PrintCapturing(options, session);
    std::fflush(stdout);

    RunOutcome outcome;
    outcome.stopReason = WaitForStop(options, session, stopSignals, loopEnded, start);
    // The loop runs on the capturing thread: ask it to end from here, wait
    // for the thread, and only then let go of what its consumer uses.
    outcome.failed = loopEnded.load() && !session.target.limitReached.load();
    if (!loopEnded.load()) CloseInterfaceStartedWithCapturingBlocking(board);
    capturing.join();
    outcome.seconds = Seconds(Clock::now() - start);
    if (ShowsLiveStatus(options)) std::printf("\r\033[K");  // clears the live status line
    return outcome;
}

// The summary; the exit status of the run.
int Report(const host::HostOptions& options, const Session& session, const RunOutcome& outcome) {
    if (!options.quiet) std::printf("stopped: %s\n", outcome.stopReason);
    const host::RunDescription run{session.board->name, session.tap ? session.tap->name : "",
                                   session.file->get() ? options.pcapPath : ""};
    std::fputs(host::Summary(run, session.target.tally.Snapshot(), outcome.seconds).c_str(), stdout);
    std::fflush(stdout);
    return outcome.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<host::HostOptions> parsed = host::ParseHostOptions(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "capbridge_host: %s\nTry '%s --help'.\n", error.c_str(), argv[0]);
        return 2;
    }
    const host::HostOptions& options = *parsed;
    if (options.help) {
        std::fputs(host::HostUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    const sigset_t stopSignals = BlockStopSignals();

    Session session;
    if (const std::optional<int> status = SetUp(options, session)) return *status;
    const RunOutcome outcome = Run(options, session, stopSignals);
    return Report(options, session, outcome);
}
