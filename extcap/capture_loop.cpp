// SPDX-License-Identifier: BSD-3-Clause
#include "capture_loop.h"

#include "capture_format.h"
#include "capture_wait.h"
#include "fifo_writer.h"
#include "live_link.h"
#include "stop_signal.h"

namespace capextcap {
namespace {

struct Batch {
    CaptureFormat* format;
    bool nanoseconds;
    Bytes out;
    uint64_t frames = 0;
};

void TakeFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    auto& batch = *reinterpret_cast<Batch*>(user);
    Timestamp time;
    time.seconds = header->ts.tv_sec;
    time.fraction = static_cast<uint32_t>(header->ts.tv_usec);
    time.nanoseconds = batch.nanoseconds;
    batch.format->AppendFrame(time, bytes, header->caplen, header->len, batch.out);
    ++batch.frames;
}

// How long one wait lasts when nothing happens: bounds how late a reader
// that left without an error on the descriptor is noticed.
constexpr int kWaitMilliseconds = 200;

}  // namespace

CaptureOutcome RunCapture(LiveLink& link, CaptureFormat& format, FifoWriter& fifo,
                          const StopSignal& stop) {
    CaptureOutcome outcome;
    Batch batch{&format, link.nanosecondTimes(), {}, 0};
    format.AppendStart(batch.out);
    const WriteResult started = fifo.Write(batch.out);
    if (started != WriteResult::kWritten) {
        outcome.end = started == WriteResult::kReaderGone ? CaptureEnd::kReaderGone
                                                          : CaptureEnd::kWriteFailed;
        outcome.error = fifo.error();
        return outcome;
    }
    for (;;) {
        const WaitOutcome woken = WaitForCapture(link, stop, fifo, kWaitMilliseconds);
        if (woken == WaitOutcome::kFailed) {
            outcome.end = CaptureEnd::kLinkLost;
            outcome.error = "cannot wait for frames";
            break;
        }
        // Whatever the link holds goes out before any stop is obeyed.
        batch.out.clear();
        const int taken =
            pcap_dispatch(link.handle(), -1, TakeFrame, reinterpret_cast<u_char*>(&batch));
        if (!batch.out.empty()) {
            const WriteResult written = fifo.Write(batch.out);
            if (written == WriteResult::kReaderGone) {
                outcome.end = CaptureEnd::kReaderGone;
                break;
            }
            if (written == WriteResult::kFailed) {
                outcome.end = CaptureEnd::kWriteFailed;
                outcome.error = fifo.error();
                break;
            }
        }
        if (taken < 0) {
            outcome.end = CaptureEnd::kLinkLost;
            outcome.error = pcap_geterr(link.handle());
            break;
        }
        if (woken == WaitOutcome::kReaderGone) {
            outcome.end = CaptureEnd::kReaderGone;
            break;
        }
        if (woken == WaitOutcome::kStop) {
            outcome.end = CaptureEnd::kStopped;
            break;
        }
    }
    outcome.frames = batch.frames;
    return outcome;
}

}  // namespace capextcap
