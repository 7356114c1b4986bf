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

    host::PcapAccess access;
    host::InterfaceList boards(host::InterfaceList::Kind::kBoards);
    host::InterfaceList taps(host::InterfaceList::Kind::kTapAdapters);
    if (options.listOnly || !options.quiet) {
        PrintList("board", boards);
        PrintList("TAP adapter", taps);
    }
    if (options.listOnly) return 0;

    const InterfaceEntry* board = Pick(boards, options.board, "board interface");
    const InterfaceEntry* tap = options.forward ? Pick(taps, options.tap, "TAP adapter") : nullptr;
    if (!board || (options.forward && !tap)) return 1;

    host::CaptureFileHandle file(options.pcapPath);
    if (!options.pcapPath.empty() && !file.get()) {
        std::fprintf(stderr, "capbridge_host: cannot create the capture file %s\n", options.pcapPath.c_str());
        return 1;
    }

    std::optional<host::SwitchedOffBindings> bindings;
    if (options.bindings != host::BindingChange::kNone) {
        if (!options.quiet)
            std::printf("IPv6 bound to %s: %s\n", board->name, GetTypeOfInterface(board) ? "yes" : "no");
        bindings.emplace(*board, options.bindings == host::BindingChange::kAllButIpv6);
        if (!options.quiet)
            std::printf("bindings to %s switched off%s; restored at the end\n", board->name,
                        options.bindings == host::BindingChange::kAllButIpv6 ? " (IPv6 kept)" : "");
    }

    host::ForwardingTarget target;
    target.tap = tap;
    target.file = file.get();
    target.limit = options.count;
    host::ForwardingScope forwarding(target);
    AttachToInterface(board, host::ForwardFrame);

    // The TAP adapter first, so that the first frame from the board can be
    // forwarded.
    std::optional<host::OpenInterface> tapOpen;
    if (tap) {
        tapOpen.emplace(*tap);
        if (!tapOpen->ok()) {
            std::fprintf(stderr, "capbridge_host: cannot open the TAP adapter %s (permissions?)\n", tap->name);
            return 1;
        }
    }
    host::OpenInterface boardOpen(*board);
    if (!boardOpen.ok()) {
        std::fprintf(stderr, "capbridge_host: cannot open the board interface %s (permissions?)\n", board->name);
        return 1;
    }

    std::atomic<bool> loopEnded{false};
    std::thread capturing([board, &loopEnded] {
        StartPacketCapturingBlocking(board);
        loopEnded.store(true);
    });
    const auto start = Clock::now();
    if (!options.quiet) {
        std::printf("capturing on %s", board->name);
        if (tap) std::printf(", forwarding to %s", tap->name);
        if (file.get()) std::printf(", writing 802.15.4 frames to %s", options.pcapPath.c_str());
        std::printf("; Ctrl-C stops\n");
    }
    std::fflush(stdout);

    const bool liveStatus = !options.quiet && isatty(STDOUT_FILENO);
    const char* stopReason = "";
    auto lastStatus = start;
    host::RateMeter rate;
    rate.Add(start, 0);
    for (;;) {
        if (StopSignalWithin(stopSignals, std::chrono::milliseconds(100))) {
            stopReason = "interrupted";
            break;
        }
        if (target.limitReached.load()) {
            stopReason = "count reached";
            break;
        }
        if (options.duration > 0 && Seconds(Clock::now() - start) >= options.duration) {
            stopReason = "duration reached";
            break;
        }
        if (loopEnded.load()) {
            stopReason = "capture ended on an error";
            break;
        }
        const auto now = Clock::now();
        if (liveStatus && now - lastStatus >= std::chrono::milliseconds(500)) {
            const host::TallySnapshot tally = target.tally.Snapshot();
            rate.Add(now, tally.frames);
            std::printf("\r\033[K%s", host::StatusLine(tally, rate.PerSecond()).c_str());
            std::fflush(stdout);
            lastStatus = now;
        }
    }

    // The loop runs on the capturing thread: ask it to end from here, wait
    // for the thread, and only then let go of what its consumer uses.
    const bool failed = loopEnded.load() && !target.limitReached.load();
    if (!loopEnded.load()) CloseInterfaceStartedWithCapturingBlocking(board);
    capturing.join();
    const double seconds = Seconds(Clock::now() - start);

    if (liveStatus) std::printf("\r\033[K");
    if (!options.quiet) std::printf("stopped: %s\n", stopReason);
    const host::RunDescription run{board->name, tap ? tap->name : "", file.get() ? options.pcapPath : ""};
    std::fputs(host::Summary(run, target.tally.Snapshot(), seconds).c_str(), stdout);
    std::fflush(stdout);
    // Leaving the scope closes the TAP adapter (and the board after an error),
    // writes out and closes the capture file, restores the bindings, releases
    // the discovery arrays and tears the library down, in that order.
    return failed ? 1 : 0;
}
