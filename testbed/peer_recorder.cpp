// SPDX-License-Identifier: BSD-3-Clause
#include "peer_recorder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "frame_port.h"
#include "test_frames.h"

namespace testbed {
namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// When the socket does not open, no thread starts and ok() is false; the other methods then return
// at once.
PeerRecorder::PeerRecorder(const std::string& device) {
    fd_ = OpenPacketSocket(device);
    if (fd_ < 0) return;
    // Room for bursts: the test checks that nothing sent went missing.
    int bytes = 8 << 20;
    // Asks for 8 MiB, beyond the system's usual limit, which takes CAP_NET_ADMIN; if refused, the
    // socket keeps its default buffer.
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    // Starts the quiet period now; left at 0, StopWhenQuiet could return before the first frame
    // had a chance to arrive.
    lastArrivalNs_ = NowNs();
    thread_ = std::thread([this] { Listen(); });
}

PeerRecorder::~PeerRecorder() {
    stop_ = true;
    // The thread has to end before the descriptor it polls is closed.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

void PeerRecorder::Listen() {
    std::vector<uint8_t> frame(70000);
    while (!stop_) {
        pollfd waiter{fd_, POLLIN, 0};
        // The 20 ms timeout lets the loop notice stop_ on a silent link.
        if (poll(&waiter, 1, 20) <= 0) continue;
        const ssize_t got = recv(fd_, frame.data(), frame.size(), MSG_DONTWAIT);
        if (got <= 0) continue;  // a device that went down reports it once
        // Set for every frame, also one that is no test frame, so other traffic prolongs
        // StopWhenQuiet, which has no deadline.
        lastArrivalNs_ = NowNs();
        uint32_t stream = 0, sequence = 0;
        if (!ReadTestFrame(frame.data(), static_cast<size_t>(got), &stream, &sequence)) continue;
        std::lock_guard<std::mutex> hold(mutex_);
        sequences_[stream].push_back(sequence);
    }
}

void PeerRecorder::StopWhenQuiet(std::chrono::milliseconds quiet) {
    const int64_t quietNs = std::chrono::duration_cast<std::chrono::nanoseconds>(quiet).count();
    while (thread_.joinable() && NowNs() - lastArrivalNs_ < quietNs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<uint32_t> PeerRecorder::Sequences(uint32_t stream) {
    std::lock_guard<std::mutex> hold(mutex_);
    // An unknown stream gives an empty list.
    return sequences_[stream];
}

}  // namespace testbed
