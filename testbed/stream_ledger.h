// SPDX-License-Identifier: BSD-3-Clause
// The FrameConsumer that checks sequence-numbered test frames: each
// interface carries a stream of its own, and the ledger tells, per stream, how
// many frames arrived, whether any came twice or out of order, whether any
// arrived changed, and whether two deliveries ever overlapped. Every copy is
// released inside the consumer, so memory stays flat however long a run is.
#ifndef CAPBRIDGE_TESTBED_STREAM_LEDGER_H
#define CAPBRIDGE_TESTBED_STREAM_LEDGER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "capbridge.h"
#include "test_frames.h"

namespace testbed {

constexpr int kMaxStreams = 512;

struct StreamCounts {
    uint64_t delivered = 0;  // frames of the stream that arrived intact
    uint64_t missing = 0;    // sequence numbers skipped over (lost before the library, or in it)
    uint64_t repeated = 0;   // a sequence number at or below one already seen: duplicate or reordered
    uint64_t corrupted = 0;  // a frame of the stream whose bytes are not the ones sent
    int64_t lastSequence = -1;
};

struct LedgerTotals {
    uint64_t deliveries = 0;  // every call of the consumer
    uint64_t foreign = 0;     // deliveries that are no test frame
    uint64_t overlaps = 0;    // a delivery that began while another was still running
    uint64_t badReserved = 0; // a first argument other than 0
};

// Process-wide, since a FrameConsumer carries no user value.
class StreamLedger {
public:
    static StreamLedger& Instance();
    static void Consume(int32_t reserved, uint8_t* frame, uint16_t length);

    // Forgets everything; call only while no capture loop delivers.
    void Reset();
    // Runs inside the consumer for every test frame, before the copy is
    // released. Set it only while no capture loop delivers.
    void SetHook(std::function<void(uint32_t stream, uint32_t sequence)> hook);

    StreamCounts Stream(uint32_t stream) const;
    LedgerTotals Totals() const;
    uint64_t Deliveries() const { return deliveries_.load(std::memory_order_acquire); }

private:
    struct Slot {
        std::atomic<uint64_t> delivered{0};
        std::atomic<uint64_t> missing{0};
        std::atomic<uint64_t> repeated{0};
        std::atomic<uint64_t> corrupted{0};
        std::atomic<int64_t> lastSequence{-1};
    };
    void Record(int32_t reserved, const uint8_t* frame, uint16_t length);

    Slot slots_[kMaxStreams];
    std::atomic<uint64_t> deliveries_{0};
    std::atomic<uint64_t> foreign_{0};
    std::atomic<uint64_t> overlaps_{0};
    std::atomic<uint64_t> badReserved_{0};
    std::atomic<int> inFlight_{0};
    std::function<void(uint32_t, uint32_t)> hook_;
};

}  // namespace testbed

#endif
