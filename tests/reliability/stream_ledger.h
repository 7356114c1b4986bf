// Sequence-numbered test frames and the FrameConsumer that checks them: each
// interface carries a stream of its own, and the ledger tells, per stream, how
// many frames arrived, whether any came twice or out of order, whether any
// arrived changed, and whether two deliveries ever overlapped. Every copy is
// released inside the consumer, so memory stays flat however long a run is.
#ifndef CAPBRIDGE_RELIABILITY_STREAM_LEDGER_H
#define CAPBRIDGE_RELIABILITY_STREAM_LEDGER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "capbridge.h"

namespace reliability {

// A local experimental EtherType: nothing else on a test link looks like it.
constexpr uint16_t kLedgerEtherType = 0x88B5;
constexpr size_t kLedgerHeaderLength = 14 + 8;  // Ethernet header, stream, sequence
constexpr size_t kShortestLedgerFrame = 60;     // the shortest Ethernet frame without FCS
constexpr int kMaxStreams = 512;

// Writes the frame of (stream, sequence) into length bytes; length is at
// least kShortestLedgerFrame. The bytes after the sequence are a function of
// both, so a changed or mixed-up frame is seen.
void FillLedgerFrame(uint8_t* frame, size_t length, uint32_t stream, uint32_t sequence);
std::vector<uint8_t> LedgerFrame(uint32_t stream, uint32_t sequence,
                                 size_t length = kShortestLedgerFrame);
// True for an intact ledger frame, whose stream and sequence it gives.
bool ReadLedgerFrame(const uint8_t* frame, size_t length, uint32_t* stream, uint32_t* sequence);

struct StreamCounts {
    uint64_t delivered = 0;  // frames of the stream that arrived intact
    uint64_t missing = 0;    // sequence numbers skipped over (lost before the library, or in it)
    uint64_t repeated = 0;   // a sequence number at or below one already seen: duplicate or reordered
    uint64_t corrupted = 0;  // a frame of the stream whose bytes are not the ones sent
    int64_t lastSequence = -1;
};

struct LedgerTotals {
    uint64_t deliveries = 0;  // every call of the consumer
    uint64_t foreign = 0;     // deliveries that are no ledger frame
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
    // Runs inside the consumer for every ledger frame, before the copy is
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

}  // namespace reliability

#endif
