// SPDX-License-Identifier: BSD-3-Clause
#include "capture_wait.h"

#include <poll.h>

#include <cerrno>

#include "fifo_writer.h"
#include "live_link.h"
#include "stop_signal.h"

namespace capextcap {

// The results are tested in order of weight: a reader gone wins over a stop, and a stop over
// waiting frames.
WaitOutcome WaitForCapture(LiveLink& link, const StopSignal& stop, FifoWriter& fifo,
                           int milliseconds) {
    enum { kLink, kStop, kFifo };
    // A pipe's write end reports an error once its reader has gone.
    pollfd waits[3] = {{pcap_get_selectable_fd(link.handle()), POLLIN, 0},
                       {static_cast<int>(stop.waitable()), POLLIN, 0},
                       {static_cast<int>(fifo.native()), 0, 0}};
    // A wait cut off by a signal is no failure: no revents are set, so it ends as kLinkOrTime,
    // just like a timeout.
    if (poll(waits, 3, milliseconds) < 0 && errno != EINTR) return WaitOutcome::kFailed;
    if (waits[kFifo].revents & (POLLERR | POLLHUP)) return WaitOutcome::kReaderGone;
    if (waits[kStop].revents & POLLIN) return WaitOutcome::kStop;
    return WaitOutcome::kLinkOrTime;
}

}  // namespace capextcap
