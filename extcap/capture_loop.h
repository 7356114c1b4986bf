// SPDX-License-Identifier: BSD-3-Clause
// The capture itself: waits on the link, the stop request and the fifo at
// once, and writes each batch the link hands over as soon as it arrives.
#ifndef CAPEXTCAP_CAPTURE_LOOP_H
#define CAPEXTCAP_CAPTURE_LOOP_H

#include <chrono>
#include <cstdint>
#include <functional>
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

// How often, at most, the loop asks whether the device is still a board, and
// how many answers in a row must say no: a listing that fails once (the
// device list or a netlink answer refused) looks like a device without its
// mark, and must not end a capture whose board is still there.
constexpr int kMarkCheckMilliseconds = 200;
constexpr int kMarkMissesToEnd = 2;

// Told the counts so far, at most once a period and only when they moved,
// and the link lost the moment it is found, before the stream's end.
class CaptureProgress {
public:
    virtual ~CaptureProgress() = default;
    virtual void Counted(const LinkCounts& counts) = 0;
    virtual void LinkLost(const LinkCounts& /*counts*/, const std::string& /*error*/) {}
};
constexpr std::chrono::seconds kProgressPeriod{10};

// stillABoard: whether the device still carries the board's mark; a device
// that lost it ends the capture as a board that is gone.
CaptureOutcome RunCapture(LiveLink& link, CaptureFormat& format, FifoWriter& fifo,
                          const StopSignal& stop, const std::function<bool()>& stillABoard,
                          CaptureProgress* progress = nullptr);

}  // namespace capextcap

#endif
