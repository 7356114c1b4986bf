// SPDX-License-Identifier: BSD-3-Clause
#include "capture_wait.h"

// winsock2.h must come before windows.h, as pcap.h wants it.
#include <winsock2.h>
// (kept apart so that the includes are not sorted)
#include <windows.h>

#include "fifo_writer.h"
#include "live_link.h"
#include "stop_signal.h"

namespace capextcap {

WaitOutcome WaitForCapture(LiveLink& link, const StopSignal& stop, FifoWriter& fifo,
                           int milliseconds) {
    const HANDLE waits[2] = {pcap_getevent(link.handle()),
                             reinterpret_cast<HANDLE>(stop.waitable())};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(milliseconds));
    if (woken == WAIT_FAILED) return WaitOutcome::kFailed;
    if (woken == WAIT_OBJECT_0 + 1) return WaitOutcome::kStop;
    // A pipe tells its writer nothing until a write: look when all is quiet.
    if (woken == WAIT_TIMEOUT && fifo.ReaderGone()) return WaitOutcome::kReaderGone;
    return WaitOutcome::kLinkOrTime;
}

}  // namespace capextcap
