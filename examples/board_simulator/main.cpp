// SPDX-License-Identifier: BSD-3-Clause
// board_simulator: plays a sniffer board's frames into a tap device, so that
// a host sees on the interface what a real board would deliver.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "simulated_traffic.h"
#include "simulator_options.h"
#include "tap_device.h"

namespace {

// A volatile sig_atomic_t is a type a signal handler may write. The handler only sets it, and the
// loops below do the stopping.
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// The board's clock, read as hours, minutes, seconds and microseconds of the
// day (UTC).
oaiformat::SnifferTime TimeOfDay() {
    timeval now{};
    gettimeofday(&now, nullptr);
    // 86400 is the number of seconds in a day. A remainder of 45296 gives 12 hours, 754 % 60 = 34
    // minutes and 56 seconds, so 12:34:56.
    const long seconds = static_cast<long>(now.tv_sec % 86400);
    oaiformat::SnifferTime time;
    time.first = static_cast<uint8_t>(seconds / 3600);
    time.second = static_cast<uint8_t>(seconds / 60 % 60);
    time.third = static_cast<uint8_t>(seconds % 60);
    time.fourth = static_cast<uint64_t>(now.tv_usec);
    return time;
}

// Sleeps until the deadline in short steps, so Ctrl-C is noticed soon.
void WaitUntil(std::chrono::steady_clock::time_point deadline) {
    // Also returns before the deadline once a signal has come, so the caller must look at the flag
    // again. A deadline already past returns at once.
    while (!g_interrupted) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - now, std::chrono::milliseconds(100)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = boardsim::ParseSimulatorOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "board_simulator: %s\nTry '%s --help'.\n", error.c_str(), argv[0]);
        return 2;
    }
    if (options->help) {
        std::fputs(boardsim::SimulatorUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    if (options->check) return 0;

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A parent killed outright leaves nobody to stop the simulator: the
    // kernel's signal at the parent's end does. A parent gone before that
    // was set up has already left the simulator to another process.
    if (options->parent != 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != options->parent) {
            std::fprintf(stderr, "board_simulator: process %ld, its parent, has ended\n", options->parent);
            return 1;
        }
    }

    boardsim::TapDevice tap(options->device);
    if (!tap.ok()) {
        std::fprintf(stderr, "board_simulator: %s\n", tap.error().c_str());
        return 1;
    }

    boardsim::SimulatedTraffic traffic(options->seed, options->board);
    const auto start = std::chrono::steady_clock::now();
    uint64_t sent = 0;
    while (!g_interrupted && (options->count == 0 || sent < options->count)) {
        if (options->rate > 0) {
            WaitUntil(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(sent / options->rate)));
            if (g_interrupted) break;
        }
        const boardsim::SimulatedFrame frame = traffic.Next(TimeOfDay());
        if (!tap.Write(frame.ethernet)) {
            std::fprintf(stderr, "board_simulator: frame %llu to %s: %s\n",
                         static_cast<unsigned long long>(sent + 1), options->device.c_str(), tap.error().c_str());
            return 1;
        }
        ++sent;
        if (options->verbose) {
            std::printf("frame=%llu %s\n", static_cast<unsigned long long>(sent), frame.description.c_str());
            std::fflush(stdout);
        }
    }
    std::printf("board_simulator: sent %llu frames to %s%s\n", static_cast<unsigned long long>(sent),
                options->device.c_str(), g_interrupted ? " (interrupted)" : "");
    return 0;
}
