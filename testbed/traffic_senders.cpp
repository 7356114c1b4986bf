// SPDX-License-Identifier: BSD-3-Clause
#include "traffic_senders.h"

#include <cerrno>
#include <chrono>

#include "test_frames.h"

namespace testbed {

// Writes numbered frames onto a set of peers from worker threads, with one socket and one Counters
// entry per peer. The constructor raises too small plan values, opens the sockets and starts the
// threads only if all of them opened. Each thread runs Feed on its own share of the peers, so a
// stream has a single writer and its order needs no lock, while atomics let other threads read the
// progress. Stop sets a flag that Feed polls, then joins; the destructor calls it, so the members
// outlive the threads.
TrafficSenders::TrafficSenders(const SenderPlan& plan)
    : plan_(plan), counters_(new Counters[plan.peers.size()]) {
    if (plan_.threads < 1) plan_.threads = 1;
    if (plan_.frameLength < kShortestEthernetFrame) plan_.frameLength = kShortestEthernetFrame;
    for (const std::string& peer : plan_.peers) {
        sockets_.push_back(std::make_unique<SendSocket>(peer));
        if (!sockets_.back()->ok()) ok_ = false;
    }
    if (!ok_) return;
    for (int thread = 0; thread < plan_.threads; ++thread)
        threads_.emplace_back([this, thread] { Feed(thread); });
}

TrafficSenders::TrafficSenders(const std::string& peer, uint32_t stream, uint32_t framesPerSecond)
    : TrafficSenders([&] {
          SenderPlan plan;
          plan.peers = {peer};
          plan.firstStream = stream;
          plan.framesPerSecond = framesPerSecond;
          return plan;
      }()) {}

TrafficSenders::~TrafficSenders() { Stop(); }

uint64_t TrafficSenders::SentInAll() const {
    uint64_t sent = 0;
    for (size_t peer = 0; peer < plan_.peers.size(); ++peer) sent += Sent(peer);
    return sent;
}

void TrafficSenders::Stop() {
    stop_ = true;
    // The joinable() test allows a second Stop, as when the destructor follows an explicit call.
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void TrafficSenders::Feed(int thread) {
    using Clock = std::chrono::steady_clock;
    std::vector<size_t> streams;
    // With 2 threads and 5 peers, thread 0 takes 0, 2 and 4, thread 1 takes 1 and 3. A thread
    // without peers just sleeps until Stop.
    for (size_t stream = thread; stream < plan_.peers.size(); stream += plan_.threads)
        streams.push_back(stream);
    const bool fixed = !plan_.fixedFrame.empty();
    std::vector<uint8_t> frame = fixed ? plan_.fixedFrame : std::vector<uint8_t>(plan_.frameLength);
    const Clock::time_point start = Clock::now();
    // Refusals in a row after which a device counts as gone.
    constexpr int kGiveUp = 20000;
    std::vector<int> refusedInARow(streams.size(), 0);

    while (!stop_) {
        // Frames each stream owes by now; flat out, a batch at a time.
        uint64_t due = UINT64_MAX;
        if (plan_.framesPerSecond) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // A total since the start rather than a step per round, so a late wakeup is caught up
            // and rounding does not add up: 0.0025 s at 1000 per second gives 2.
            due = static_cast<uint64_t>(elapsed * plan_.framesPerSecond);
        }
        bool sentAny = false;
        for (size_t k = 0; k < streams.size(); ++k) {
            const size_t stream = streams[k];
            Counters& counters = counters_[stream];
            if (counters.gone) continue;
            // At most 64 in a row, so that a stream running flat out does not starve the thread's
            // others.
            for (int batch = 0; batch < 64 && counters.sent < due && !stop_; ++batch) {
                const uint64_t sequence = counters.sent.load(std::memory_order_relaxed);
                if (!fixed)
                    FillTestFrame(frame.data(), frame.size(),
                                  plan_.firstStream + static_cast<uint32_t>(stream),
                                  static_cast<uint32_t>(sequence));
                if (sockets_[stream]->Send(frame.data(), frame.size())) {
                    counters.sent.store(sequence + 1, std::memory_order_release);
                    refusedInARow[k] = 0;
                    sentAny = true;
                } else {
                    counters.refused.fetch_add(1, std::memory_order_relaxed);
                    // ENXIO and ENODEV end the stream at once; other refusals must exceed kGiveUp
                    // without a success between them.
                    if (errno == ENXIO || errno == ENODEV || ++refusedInARow[k] > kGiveUp)
                        counters.gone = true;
                    break;
                }
            }
        }
        // Avoids spinning when nothing is due or all writes are refused.
        if (!sentAny) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace testbed
