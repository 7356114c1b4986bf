// SPDX-License-Identifier: BSD-3-Clause
// tap_peer: stands at the far end of a tap device that plays a TAP adapter.
// A tap device has a carrier, and so passes on what is sent on it (also to a
// capture on it), only while a process is attached; on Windows the program
// that opens the TAP-Windows adapter does the same. Reads and discards what
// the host forwards until Ctrl-C.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../common/option_cursor.h"
#include "tap_device.h"

namespace {

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

const char kUsage[] = R"(
Attaches to the tap device NAME, so that its link is up, and reads and
discards every frame sent on it until Ctrl-C or SIGTERM; then prints how many
frames it read.

Options:
  --device NAME   the tap device to hold (must exist; needs CAP_NET_ADMIN)
  --help          show this text

Exit status: 0 on Ctrl-C or SIGTERM, 1 when the device cannot be used, 2 for
bad options.
)";

}  // namespace

int main(int argc, char** argv) {
    std::string device;
    for (examples::OptionCursor cursor(argc, argv); cursor.Next();) {
        const std::string& arg = cursor.Option();
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: %s --device NAME%s", argv[0], kUsage);
            return 0;
        }
        std::string problem = "unknown option \"" + arg + "\"";
        if (arg == "--device" && cursor.Value(device, problem)) continue;
        std::fprintf(stderr, "tap_peer: %s\nTry '%s --help'.\n", problem.c_str(), argv[0]);
        return 2;
    }
    if (device.empty()) {
        std::fprintf(stderr, "tap_peer: --device NAME is required\nTry '%s --help'.\n", argv[0]);
        return 2;
    }

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    boardsim::TapDevice tap(device);
    if (!tap.ok()) {
        std::fprintf(stderr, "tap_peer: %s\n", tap.error().c_str());
        return 1;
    }
    unsigned long long frames = 0;
    while (!g_interrupted) {
        const int got = tap.Drain(100);
        if (got < 0) {
            std::fprintf(stderr, "tap_peer: %s\n", tap.error().c_str());
            return 1;
        }
        frames += static_cast<unsigned long long>(got);
    }
    std::printf("tap_peer: read %llu frames sent on %s\n", frames, device.c_str());
    return 0;
}
