// SPDX-License-Identifier: BSD-3-Clause
// A host thread that sends test frames through the library
// (SendPacketsToPCAPDirectly) until stopped, and remembers for every sequence
// number whether the library reported it sent.
#ifndef CAPBRIDGE_TESTBED_LIBRARY_SENDER_H
#define CAPBRIDGE_TESTBED_LIBRARY_SENDER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "capbridge.h"

namespace testbed {

class LibrarySender {
public:
    LibrarySender(const InterfaceEntry& entry, uint32_t stream,
                  std::chrono::microseconds gap = std::chrono::microseconds(100));
    ~LibrarySender();  // stops and joins
    LibrarySender(const LibrarySender&) = delete;
    LibrarySender& operator=(const LibrarySender&) = delete;

    void Stop();
    // Waits until at least count more sends have been reported sent.
    bool WaitForMoreSent(uint64_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits until at least count more sends have been refused.
    bool WaitForMoreRefused(uint64_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // 1 or 0 per sequence number, as the library reported it.
    std::vector<int32_t> Results();

private:
    bool WaitFor(const std::atomic<uint64_t>& counter, uint64_t count,
                 std::chrono::milliseconds deadline);

    InterfaceEntry entry_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> refused_{0};
    std::mutex mutex_;
    std::vector<int32_t> results_;
    std::thread thread_;
};

}  // namespace testbed

#endif
