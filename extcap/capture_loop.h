// SPDX-License-Identifier: BSD-3-Clause
// The capture itself: waits on the link, the stop request and the fifo at
// once, and writes every batch the link hands over as soon as it arrives.
#ifndef CAPEXTCAP_CAPTURE_LOOP_H
#define CAPEXTCAP_CAPTURE_LOOP_H

#include <cstdint>
#include <string>

namespace capextcap {

class CaptureFormat;
class FifoWriter;
class LiveLink;
class StopSignal;

enum class CaptureEnd { kStopped, kReaderGone, kLinkLost, kWriteFailed };

struct CaptureOutcome {
    CaptureEnd end = CaptureEnd::kStopped;
    uint64_t frames = 0;  // frames taken from the link
    std::string error;    // for kLinkLost and kWriteFailed
};

CaptureOutcome RunCapture(LiveLink& link, CaptureFormat& format, FifoWriter& fifo,
                          const StopSignal& stop);

}  // namespace capextcap

#endif
