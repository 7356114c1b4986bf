// SPDX-License-Identifier: BSD-3-Clause
// One wait of the capture loop: for frames on the link, the stop request and
// the fifo's reader leaving, whichever comes first, or the time running out.
#ifndef CAPEXTCAP_CAPTURE_WAIT_H
#define CAPEXTCAP_CAPTURE_WAIT_H

namespace capextcap {

class FifoWriter;
class LiveLink;
class StopSignal;

enum class WaitOutcome { kLinkOrTime, kStop, kReaderGone, kFailed };

WaitOutcome WaitForCapture(LiveLink& link, const StopSignal& stop, FifoWriter& fifo,
                           int milliseconds);

}  // namespace capextcap

#endif
