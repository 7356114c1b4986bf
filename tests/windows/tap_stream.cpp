// SPDX-License-Identifier: BSD-3-Clause
// The Linux side of the Windows tests on taps (native, not cross-built):
// attaches to each named tap device and writes every frame the interface
// sends to standard output as one line, "<tap> <hex bytes>", after a first
// line "ready" once all are attached. Ends when the reader closes the pipe.
// Usage: tap_stream TAP...
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame_port.h"

namespace {

bool ReaderGone() {
    pollfd out{STDOUT_FILENO, 0, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP));
}

bool WriteLine(const std::string& tap, const testbed::Frame& frame) {
    static const char kDigits[] = "0123456789abcdef";
    std::string line = tap + ' ';
    for (uint8_t byte : frame) {
        line += kDigits[byte >> 4];
        line += kDigits[byte & 15];
    }
    line += '\n';
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);  // a closed pipe ends the stream through the failed write
    std::vector<std::pair<std::string, std::unique_ptr<testbed::TapPort>>> taps;
    for (int i = 1; i < argc; ++i) {
        auto port = std::make_unique<testbed::TapPort>(argv[i]);
        if (!port->ok()) {
            std::fprintf(stderr, "tap_stream: cannot attach to %s\n", argv[i]);
            return 1;
        }
        taps.emplace_back(argv[i], std::move(port));
    }
    if (std::puts("ready") < 0 || std::fflush(stdout) != 0) return 1;
    while (!ReaderGone()) {
        for (auto& [name, port] : taps)
            while (auto frame = port->Read(std::chrono::milliseconds(20)))
                if (!WriteLine(name, *frame)) return 0;
    }
    return 0;
}
