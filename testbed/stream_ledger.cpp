// SPDX-License-Identifier: BSD-3-Clause
#include "stream_ledger.h"

#include <cstdlib>

namespace testbed {
StreamLedger& StreamLedger::Instance() {
    static StreamLedger* ledger = new StreamLedger;  // outlives every capture thread
    return *ledger;
}

// Static, so that it can be handed to the library as a plain function pointer. It owns the frame
// it is given and frees it once recorded.
void StreamLedger::Consume(int32_t reserved, uint8_t* frame, uint16_t length) {
    StreamLedger& ledger = Instance();
    // The library serialises deliveries; a second one in here at the same
    // time would be a fault of its lock.
    if (ledger.inFlight_.fetch_add(1, std::memory_order_acq_rel) != 0)
        ledger.overlaps_.fetch_add(1, std::memory_order_relaxed);
    ledger.Record(reserved, frame, length);
    ledger.inFlight_.fetch_sub(1, std::memory_order_acq_rel);
    std::free(frame);
    // Counted last and with release order, so a reader that sees the new count also sees what
    // Record stored for that frame.
    ledger.deliveries_.fetch_add(1, std::memory_order_release);
}

void StreamLedger::Record(int32_t reserved, const uint8_t* frame, uint16_t length) {
    if (reserved != 0) badReserved_.fetch_add(1, std::memory_order_relaxed);
    uint32_t stream = 0, sequence = 0;
    // The stream number comes from the frame itself and is used as an index below, hence the range
    // check.
    if (!ReadTestFrameHeader(frame, length, &stream, &sequence) || stream >= kMaxStreams) {
        foreign_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& slot = slots_[stream];
    if (!IsIntactTestFrame(frame, length, stream, sequence)) {
        // lastSequence stays as it is, so when the next intact frame arrives the corrupted one is
        // counted as missing too.
        slot.corrupted.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Separate load and store are enough only because deliveries come one at a time.
    const int64_t last = slot.lastSequence.load(std::memory_order_relaxed);
    if (static_cast<int64_t>(sequence) <= last) {
        slot.repeated.fetch_add(1, std::memory_order_relaxed);
    } else {
        // After 4, frame 7 adds 7 - 4 - 1 = 2 missing. The starting value -1 makes a first frame 0
        // add none.
        slot.missing.fetch_add(static_cast<uint64_t>(sequence - last - 1), std::memory_order_relaxed);
        slot.lastSequence.store(sequence, std::memory_order_relaxed);
    }
    // Repeated frames count here as well: 5, 7, 6 adds 3 delivered, 1 missing and 1 repeated, and
    // the late 6 does not lower missing again.
    slot.delivered.fetch_add(1, std::memory_order_relaxed);
    if (hook_) hook_(stream, sequence);
}

// Clears field by field, so it must run while no delivery is under way.
void StreamLedger::Reset() {
    for (Slot& slot : slots_) {
        slot.delivered = 0;
        slot.missing = 0;
        slot.repeated = 0;
        slot.corrupted = 0;
        slot.lastSequence = -1;
    }
    deliveries_ = 0;
    foreign_ = 0;
    overlaps_ = 0;
    badReserved_ = 0;
    hook_ = nullptr;
}

// hook_ is a plain function object that Record reads without a lock, so set it only while nothing
// is being delivered.
void StreamLedger::SetHook(std::function<void(uint32_t, uint32_t)> hook) { hook_ = std::move(hook); }

// Each counter is loaded on its own, so they only fit together once deliveries have come to rest.
StreamCounts StreamLedger::Stream(uint32_t stream) const {
    StreamCounts counts;
    if (stream >= kMaxStreams) return counts;
    const Slot& slot = slots_[stream];
    counts.delivered = slot.delivered.load(std::memory_order_relaxed);
    counts.missing = slot.missing.load(std::memory_order_relaxed);
    counts.repeated = slot.repeated.load(std::memory_order_relaxed);
    counts.corrupted = slot.corrupted.load(std::memory_order_relaxed);
    counts.lastSequence = slot.lastSequence.load(std::memory_order_relaxed);
    return counts;
}

LedgerTotals StreamLedger::Totals() const {
    LedgerTotals totals;
    // Read first, with acquire order to match the release in Consume.
    totals.deliveries = deliveries_.load(std::memory_order_acquire);
    totals.foreign = foreign_.load(std::memory_order_relaxed);
    totals.overlaps = overlaps_.load(std::memory_order_relaxed);
    totals.badReserved = badReserved_.load(std::memory_order_relaxed);
    return totals;
}

}  // namespace testbed
