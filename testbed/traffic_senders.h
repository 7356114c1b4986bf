// SPDX-License-Identifier: BSD-3-Clause
// The one traffic source of the test bed: threads that write test frames (or
// one given frame) onto the far ends of test links through send-only sockets,
// at a fixed rate or as fast as the kernel takes them.
#ifndef CAPBRIDGE_TESTBED_LEDGER_SENDERS_H
#define CAPBRIDGE_TESTBED_LEDGER_SENDERS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame_port.h"

namespace testbed {

struct SenderPlan {
    std::vector<std::string> peers;  // stream firstStream + i is written onto peers[i]
    uint32_t firstStream = 0;
    int threads = 1;                 // each thread feeds every threads-th stream
    uint32_t framesPerSecond = 0;    // per stream; 0: as fast as the kernel takes them
    size_t frameLength = 60;
    // When set, every write is this frame instead of the stream's test frames.
    std::vector<uint8_t> fixedFrame;
};

// Stream s writes the test frames (s, 0), (s, 1), ... in order. A write the kernel
// refuses is retried with the same sequence number, so every number counted
// as sent left the socket exactly once.
class TrafficSenders {
public:
    explicit TrafficSenders(const SenderPlan& plan);
    // One stream onto one peer.
    TrafficSenders(const std::string& peer, uint32_t stream, uint32_t framesPerSecond);
    ~TrafficSenders();  // stops and joins
    TrafficSenders(const TrafficSenders&) = delete;
    TrafficSenders& operator=(const TrafficSenders&) = delete;

    bool ok() const { return ok_; }
    void Stop();
    // By index into the plan's peers.
    uint64_t Sent(size_t peer) const { return counters_[peer].sent.load(); }
    uint64_t Refused(size_t peer) const { return counters_[peer].refused.load(); }
    uint64_t SentInAll() const;
    // A stream whose device went away stops; the others go on.
    bool Stopped(size_t peer) const { return counters_[peer].gone.load(); }

private:
    struct Counters {
        std::atomic<uint64_t> sent{0};
        std::atomic<uint64_t> refused{0};
        std::atomic<bool> gone{false};
    };
    void Feed(int thread);

    SenderPlan plan_;
    std::vector<std::unique_ptr<SendSocket>> sockets_;
    std::unique_ptr<Counters[]> counters_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    bool ok_ = true;
};

}  // namespace testbed

#endif
