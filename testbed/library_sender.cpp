// SPDX-License-Identifier: BSD-3-Clause
#include "library_sender.h"

#include "test_frames.h"
#include "wait.h"

namespace testbed {

// Sending begins at once, on a thread that uses its own copy of the entry.
LibrarySender::LibrarySender(const InterfaceEntry& entry, uint32_t stream,
                             std::chrono::microseconds gap)
    : entry_(entry) {
    thread_ = std::thread([this, stream, gap] {
        for (uint32_t sequence = 0; !stop_; ++sequence) {
            const std::vector<uint8_t> frame = TestFrame(stream, sequence);
            const int32_t result =
                SendPacketsToPCAPDirectly(&entry_, frame.data(), static_cast<int32_t>(frame.size()));
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // Exactly one result is added per sequence number, starting at 0, so the index in
                // results_ is the sequence number.
                results_.push_back(result);
            }
            // Counted after the result is stored, so once a wait on a counter succeeds, Results()
            // already holds those sends.
            ++(result == 1 ? sent_ : refused_);
            std::this_thread::sleep_for(gap);
        }
    });
}

LibrarySender::~LibrarySender() { Stop(); }

// Returns after the send and pause in progress are over. The joinable check lets the destructor
// call it again after an explicit stop.
void LibrarySender::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

bool LibrarySender::WaitFor(const std::atomic<uint64_t>& counter, uint64_t count,
                            std::chrono::milliseconds deadline) {
    // Counts from the moment of the call: with 40 so far and count 10, it waits for 50.
    const uint64_t target = counter.load() + count;
    return WaitUntil([&] { return counter.load() >= target; }, deadline);
}

bool LibrarySender::WaitForMoreSent(uint64_t count, std::chrono::milliseconds deadline) {
    return WaitFor(sent_, count, deadline);
}

bool LibrarySender::WaitForMoreRefused(uint64_t count, std::chrono::milliseconds deadline) {
    return WaitFor(refused_, count, deadline);
}

std::vector<int32_t> LibrarySender::Results() {
    std::lock_guard<std::mutex> hold(mutex_);
    return results_;
}

}  // namespace testbed
