// SPDX-License-Identifier: BSD-3-Clause
// Totals written by the capturing thread and read by the main thread.
#ifndef CAPBRIDGE_HOST_FRAME_TALLY_H
#define CAPBRIDGE_HOST_FRAME_TALLY_H

#include <atomic>
#include <cstdint>

#include "adapter_frame.h"

namespace host {

// Keeps running frame totals that one thread can raise while another reads them. The counters are
// separate relaxed atomics: no increment is lost, but a Snapshot taken during capture can catch a
// frame in one total and not yet in another.
struct TallySnapshot {
    uint64_t frames = 0;
    uint64_t byKind[4] = {};  // indexed by FrameKind
    uint64_t forwarded = 0;
    uint64_t forwardFailed = 0;
    uint64_t written = 0;
};

class FrameTally {
public:
    // Returns the total so far, this frame included.
    uint64_t Count(FrameKind kind) {
        // The enum value is the index, so another FrameKind needs a larger array here, in
        // TallySnapshot and in the loop of Snapshot.
        byKind_[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
        // fetch_add returns the value before the addition; the 1 makes the first frame return 1.
        return frames_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    void Forwarded(bool ok) { (ok ? forwarded_ : forwardFailed_).fetch_add(1, std::memory_order_relaxed); }
    void Written() { written_.fetch_add(1, std::memory_order_relaxed); }

    TallySnapshot Snapshot() const {
        TallySnapshot s;
        s.frames = frames_.load(std::memory_order_relaxed);
        for (int i = 0; i < 4; ++i) s.byKind[i] = byKind_[i].load(std::memory_order_relaxed);
        s.forwarded = forwarded_.load(std::memory_order_relaxed);
        s.forwardFailed = forwardFailed_.load(std::memory_order_relaxed);
        s.written = written_.load(std::memory_order_relaxed);
        return s;
    }

private:
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> byKind_[4] = {};
    std::atomic<uint64_t> forwarded_{0};
    std::atomic<uint64_t> forwardFailed_{0};
    std::atomic<uint64_t> written_{0};
};

}  // namespace host

#endif
