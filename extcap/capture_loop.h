// SPDX-License-Identifier: BSD-3-Clause
// The capture itself: waits on the link, the stop request and the fifo at
// once, and writes each batch the link hands over as soon as it arrives.
#ifndef CAPEXTCAP_CAPTURE_LOOP_H
#define CAPEXTCAP_CAPTURE_LOOP_H

#include <chrono>
#include <cstdint>
#include <string>

#include "capture_format.h"

namespace capextcap {

class FifoWriter;
class LiveLink;
class StopSignal;

enum class CaptureEnd { kStopped, kReaderGone, kLinkLost, kWriteFailed };

struct CaptureOutcome {
    CaptureEnd end = CaptureEnd::kStopped;
    LinkCounts counts;
    std::string error;  // for kLinkLost and kWriteFailed
};

// At most this many frames are taken from the link between two looks at the
// stop request and the fifo: the batch's buffer stays bounded however fast
// frames come, and a program slower than the link drops in the kernel
// (counted) instead of growing.
constexpr int kBatchFrames = 512;

// Told the counts so far, at most once a period and only when they moved.
class CaptureProgress {
public:
    virtual ~CaptureProgress() = default;
    virtual void Counted(const LinkCounts& counts) = 0;
};
constexpr std::chrono::seconds kProgressPeriod{10};

CaptureOutcome RunCapture(LiveLink& link, CaptureFormat& format, FifoWriter& fifo,
                          const StopSignal& stop, CaptureProgress* progress = nullptr);

}  // namespace capextcap

#endif
