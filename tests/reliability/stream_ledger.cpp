/*
 * Builds sequence-numbered frames and checks them again on arrival, keeping atomic counters per
 * stream. Fill and check share one pattern function, so a receiver can recompute a frame's
 * expected bytes from its header alone. Deliveries enter through Consume, which passes them to
 * Record for sorting into foreign, corrupted, repeated or new, then frees the copy. Record relies
 * on deliveries coming one at a time; other threads may read the counters meanwhile.
 */
#include "stream_ledger.h"

#include <cstdlib>
#include <cstring>

namespace reliability {
namespace {

constexpr uint8_t kAddresses[12] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                    0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// The sum wraps to one byte: stream 1, sequence 258, offset 22 gives 31 + 1806 + 13 + 22 = 1872,
// stored as 80. Without the sequence >> 8 term, sequences 0 and 256 would have the same pattern,
// since 256 * 7 is a multiple of 256.
uint8_t PatternByte(uint32_t stream, uint32_t sequence, size_t offset) {
    return static_cast<uint8_t>(stream * 31u + sequence * 7u + (sequence >> 8) * 13u + offset);
}

uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void WriteBigEndian32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

bool IsLedgerFrame(const uint8_t* frame, size_t length) {
    // The length test comes first, which keeps the type bytes here and the header reads in the
    // callers within the frame.
    return length >= kShortestLedgerFrame && frame[12] == (kLedgerEtherType >> 8) &&
           frame[13] == (kLedgerEtherType & 0xFF);
}

bool IsIntact(const uint8_t* frame, size_t length, uint32_t stream, uint32_t sequence) {
    if (std::memcmp(frame, kAddresses, sizeof kAddresses) != 0) return false;
    for (size_t i = kLedgerHeaderLength; i < length; ++i)
        if (frame[i] != PatternByte(stream, sequence, i)) return false;
    return true;
}

}  // namespace

void FillLedgerFrame(uint8_t* frame, size_t length, uint32_t stream, uint32_t sequence) {
    std::memcpy(frame, kAddresses, sizeof kAddresses);
    frame[12] = static_cast<uint8_t>(kLedgerEtherType >> 8);
    frame[13] = static_cast<uint8_t>(kLedgerEtherType);
    WriteBigEndian32(frame + 14, stream);
    WriteBigEndian32(frame + 18, sequence);
    for (size_t i = kLedgerHeaderLength; i < length; ++i)
        frame[i] = PatternByte(stream, sequence, i);
}

std::vector<uint8_t> LedgerFrame(uint32_t stream, uint32_t sequence, size_t length) {
    std::vector<uint8_t> frame(length < kShortestLedgerFrame ? kShortestLedgerFrame : length);
    FillLedgerFrame(frame.data(), frame.size(), stream, sequence);
    return frame;
}

bool ReadLedgerFrame(const uint8_t* frame, size_t length, uint32_t* stream, uint32_t* sequence) {
    // A frame that fails this test leaves the outputs untouched; one that is merely damaged still
    // sets them before false is returned.
    if (!frame || !IsLedgerFrame(frame, length)) return false;
    *stream = ReadBigEndian32(frame + 14);
    *sequence = ReadBigEndian32(frame + 18);
    return IsIntact(frame, length, *stream, *sequence);
}

StreamLedger& StreamLedger::Instance() {
    static StreamLedger* ledger = new StreamLedger;  // outlives every capture thread
    return *ledger;
}

void StreamLedger::Consume(int32_t reserved, uint8_t* frame, uint16_t length) {
    StreamLedger& ledger = Instance();
    // The library serialises deliveries; a second one in here at the same
    // time would be a fault of its lock.
    if (ledger.inFlight_.fetch_add(1, std::memory_order_acq_rel) != 0)
        ledger.overlaps_.fetch_add(1, std::memory_order_relaxed);
    ledger.Record(reserved, frame, length);
    ledger.inFlight_.fetch_sub(1, std::memory_order_acq_rel);
    std::free(frame);
    // Counted last, with release order, so a thread that sees this count through an acquire load
    // also sees what Record noted for the delivery.
    ledger.deliveries_.fetch_add(1, std::memory_order_release);
}

void StreamLedger::Record(int32_t reserved, const uint8_t* frame, uint16_t length) {
    if (reserved != 0) badReserved_.fetch_add(1, std::memory_order_relaxed);
    if (!frame || !IsLedgerFrame(frame, length)) {
        foreign_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t stream = ReadBigEndian32(frame + 14);
    const uint32_t sequence = ReadBigEndian32(frame + 18);
    if (stream >= kMaxStreams) {
        foreign_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& slot = slots_[stream];
    // A corrupted frame does not advance lastSequence, so its number is also counted as missing
    // once a later intact frame arrives.
    if (!IsIntact(frame, length, stream, sequence)) {
        slot.corrupted.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int64_t last = slot.lastSequence.load(std::memory_order_relaxed);
    if (static_cast<int64_t>(sequence) <= last) {
        slot.repeated.fetch_add(1, std::memory_order_relaxed);
    } else {
        // With last at 4, sequence 7 adds 2 for the skipped 5 and 6. If 6 then turns up, it counts
        // as repeated and delivered, while missing stays at 2.
        slot.missing.fetch_add(static_cast<uint64_t>(sequence - last - 1), std::memory_order_relaxed);
        slot.lastSequence.store(sequence, std::memory_order_relaxed);
    }
    slot.delivered.fetch_add(1, std::memory_order_relaxed);
    if (hook_) hook_(stream, sequence);
}

void StreamLedger::Reset() {
    for (Slot& slot : slots_) {
        slot.delivered = 0;
        slot.missing = 0;
        slot.repeated = 0;
        slot.corrupted = 0;
        // Starting at -1 lets sequence 0 count as new with nothing missing.
        slot.lastSequence = -1;
    }
    deliveries_ = 0;
    foreign_ = 0;
    overlaps_ = 0;
    badReserved_ = 0;
    // The hook goes too, so it must be set after a reset, not before.
    hook_ = nullptr;
}

void StreamLedger::SetHook(std::function<void(uint32_t, uint32_t)> hook) { hook_ = std::move(hook); }

StreamCounts StreamLedger::Stream(uint32_t stream) const {
    StreamCounts counts;
    // An out-of-range stream reads as one that never received anything.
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
    totals.deliveries = deliveries_.load(std::memory_order_acquire);
    totals.foreign = foreign_.load(std::memory_order_relaxed);
    totals.overlaps = overlaps_.load(std::memory_order_relaxed);
    totals.badReserved = badReserved_.load(std::memory_order_relaxed);
    return totals;
}

}  // namespace reliability
