// SPDX-License-Identifier: BSD-3-Clause
#include "capture_loop.h"

#include <chrono>

#include "capture_wait.h"
#include "fifo_writer.h"
#include "live_link.h"
#include "stop_signal.h"

namespace capextcap {
namespace {

// Moves frames from the link through a format into the fifo until a stop, a lost link, a departed
// reader or a failed write ends the capture. RunCapture builds a CaptureRun, whose Run writes the
// stream's start and then repeats: wait, take a batch, write it out, check the board. During
// pcap_dispatch, TakeFrame appends the frames to the one Batch, and Flush hands that buffer to the
// fifo and empties it. The ways out record their end and counts in outcome_, which Run returns.
struct Batch {
    CaptureFormat* format;
    bool nanoseconds;
    Bytes out;
    std::vector<size_t> recordEnds;  // where each record in out ends
    uint64_t frames = 0;
};

// The callback pcap_dispatch runs per frame; user is the Batch that TakeBatch passed in.
void TakeFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    auto& batch = *reinterpret_cast<Batch*>(user);
    Timestamp time;
    time.seconds = header->ts.tv_sec;
    // On a handle with nanosecond times libpcap puts nanoseconds into tv_usec, so the flag below
    // must go with the number.
    time.fraction = static_cast<uint32_t>(header->ts.tv_usec);
    time.nanoseconds = batch.nanoseconds;
    const size_t before = batch.out.size();
    batch.format->AppendFrame(time, bytes, header->caplen, header->len, batch.out);
    // A format may leave a frame out and append nothing; such a frame gets no record end but still
    // counts as received.
    if (batch.out.size() != before) batch.recordEnds.push_back(batch.out.size());
    ++batch.frames;
}

// Wall-clock time split in two: 12.5 seconds since the epoch becomes seconds 12 and fraction
// 500000000. Intervals in this class use the steady clock instead, which a clock change does not
// move.
Timestamp Now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    Timestamp time;
    time.seconds = seconds.count();
    time.fraction = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    time.nanoseconds = true;
    return time;
}

// How long one wait lasts when nothing happens: bounds how late a reader
// that left without an error on the descriptor is noticed.
constexpr int kWaitMilliseconds = 200;

// What the loop does with one batch's records.
enum class Flushed { kOn, kStop, kEnd };

class CaptureRun {
public:
    CaptureRun(LiveLink& link, CaptureFormat& format, FifoWriter& fifo,
               const std::function<bool()>& stillABoard, CaptureProgress* progress)
        : link_(link),
          fifo_(fifo),
          stillABoard_(stillABoard),
          batch_{&format, link.nanosecondTimes(), {}, {}, 0},
          progress_(progress),
          nextProgress_(std::chrono::steady_clock::now() + kProgressPeriod) {
        // CountsSoFar copies outcome_.counts, so the start time set here reaches each later count.
        outcome_.counts.started = Now();
        markCheckedAt_ = std::chrono::steady_clock::now();
    }

    CaptureOutcome Run(const StopSignal& stop) {
        batch_.format->AppendStart(batch_.out);
        batch_.recordEnds.push_back(batch_.out.size());
        // The start goes out before the first wait, so the reader has it even if no frame ever
        // comes.
        if (Flush() != Flushed::kOn) return outcome_;
        for (;;) {
            const WaitOutcome woken = WaitForCapture(link_, stop, fifo_, kWaitMilliseconds);
            if (woken == WaitOutcome::kFailed) return LinkLost("cannot wait for frames");
            if (woken == WaitOutcome::kReaderGone) return End(CaptureEnd::kReaderGone);
            if (woken == WaitOutcome::kStop) return Drain();
            // A wait that merely ran out of time comes here too; with no frames taken Flush has
            // nothing to write, and the board check still runs.
            const Flushed flushed = TakeBatch();
            if (flushed != Flushed::kOn) return outcome_;
            if (!StillABoard()) return LinkLost("it no longer carries the sniffer board's mark");
            TellProgress();
        }
    }

private:
    // Asked again once per kMarkCheckMilliseconds at most; ended only by
    // kMarkMissesToEnd answers in a row.
    bool StillABoard() {
        const auto now = std::chrono::steady_clock::now();
        if (now - markCheckedAt_ < std::chrono::milliseconds(kMarkCheckMilliseconds)) return true;
        markCheckedAt_ = now;
        // Any yes resets the row: no, yes, no leaves one miss and the capture goes on, while no,
        // no makes two and ends it.
        markMisses_ = stillABoard_() ? 0 : markMisses_ + 1;
        return markMisses_ < kMarkMissesToEnd;
    }

    // One bounded batch from the link, written out.
    Flushed TakeBatch() {
        const int taken = pcap_dispatch(link_.handle(), kBatchFrames, TakeFrame,
                                        reinterpret_cast<u_char*>(&batch_));
        lastTaken_ = taken;
        // Written before taken is looked at, so frames that arrived ahead of an error still reach
        // the reader.
        const Flushed flushed = Flush();
        if (flushed != Flushed::kOn) return flushed;
        if (taken < 0) {
            // LinkLost fills outcome_ and ends the stream itself; kEnd only tells the caller to
            // return.
            LinkLost(pcap_geterr(link_.handle()));
            return Flushed::kEnd;
        }
        return Flushed::kOn;
    }

    // After a stop: what the link still holds goes out, batch by batch, for
    // half the stop's grace at most (a board that keeps sending never
    // empties it), then the end, which the rest of the grace leaves room for.
    CaptureOutcome Drain() {
        fifo_.Stopping();
        const auto giveUpAt = std::chrono::steady_clock::now() + kStopGrace / 2;
        do {
            // A full batch suggests that more is waiting: after 512, 512 and 40 frames the loop
            // ends. If a batch fails, outcome_ already says why, and the end below must not
            // replace it.
            if (TakeBatch() != Flushed::kOn) return outcome_;
        } while (lastTaken_ == kBatchFrames && std::chrono::steady_clock::now() < giveUpAt);
        return End(CaptureEnd::kStopped);
    }

    Flushed Flush() {
        if (batch_.out.empty()) return Flushed::kOn;
        const WriteResult written = fifo_.Write(batch_.out, batch_.recordEnds);
        // Emptied whatever the result, so no record is offered to the fifo twice.
        batch_.out.clear();
        batch_.recordEnds.clear();
        switch (written) {
            case WriteResult::kWritten: return Flushed::kOn;
            case WriteResult::kReaderGone: End(CaptureEnd::kReaderGone); break;
            // Count rather than End: after a write that reports a stop, no stream end is
            // attempted.
            case WriteResult::kStopped: Count(CaptureEnd::kStopped); break;
            case WriteResult::kFailed:
                Count(CaptureEnd::kWriteFailed);
                outcome_.error = fifo_.error();
                break;
        }
        return Flushed::kEnd;
    }

    // Takes the counts twice, here for the progress and again in End, so the end time in the
    // outcome can be slightly later than the one reported.
    CaptureOutcome LinkLost(const std::string& error) {
        outcome_.error = error;
        if (progress_) progress_->LinkLost(CountsSoFar(), error);
        return End(CaptureEnd::kLinkLost);
    }

    // Counts the capture and, while its reader is there, ends the stream.
    CaptureOutcome End(CaptureEnd end) {
        Count(end);
        if (end == CaptureEnd::kStopped || end == CaptureEnd::kLinkLost) {
            batch_.format->AppendEnd(outcome_.counts, batch_.out);
            // outcome_ keeps the end recorded above, whatever this last write returns.
            if (!batch_.out.empty()) fifo_.Write(batch_.out);
            batch_.out.clear();
            batch_.recordEnds.clear();
        }
        return outcome_;
    }

    void Count(CaptureEnd end) {
        outcome_.end = end;
        outcome_.counts = CountsSoFar();
    }

    // If pcap_stats fails, dropped keeps the value already in outcome_. The sum is made in 64
    // bits, because the two counters are unsigned ints and could wrap when added.
    LinkCounts CountsSoFar() const {
        LinkCounts counts = outcome_.counts;
        counts.ended = Now();
        counts.received = batch_.frames;
        pcap_stat stats{};
        if (pcap_stats(link_.handle(), &stats) == 0)
            counts.dropped = uint64_t{stats.ps_drop} + stats.ps_ifdrop;
        return counts;
    }

    void TellProgress() {
        const auto now = std::chrono::steady_clock::now();
        if (!progress_ || now < nextProgress_) return;
        // Moved on even when the counts turn out unchanged, so pcap_stats is asked here at most
        // once a period.
        nextProgress_ = now + kProgressPeriod;
        const LinkCounts counts = CountsSoFar();
        if (counts.received == told_.received && counts.dropped == told_.dropped) return;
        told_ = counts;
        progress_->Counted(counts);
    }

    LiveLink& link_;
    FifoWriter& fifo_;
    // Refers to the caller's function, which must outlive the run.
    const std::function<bool()>& stillABoard_;
    std::chrono::steady_clock::time_point markCheckedAt_;
    int markMisses_ = 0;
    Batch batch_;
    // Frames in the latest batch, set by TakeBatch for Drain; negative after an error.
    int lastTaken_ = 0;
    CaptureOutcome outcome_;
    CaptureProgress* progress_;
    std::chrono::steady_clock::time_point nextProgress_;
    // The counts last reported. They start at zero, so a capture without frames or drops reports
    // nothing.
    LinkCounts told_;
};

}  // namespace

CaptureOutcome RunCapture(LiveLink& link, CaptureFormat& format, FifoWriter& fifo,
                          const StopSignal& stop, const std::function<bool()>& stillABoard,
                          CaptureProgress* progress) {
    return CaptureRun(link, format, fifo, stillABoard, progress).Run(stop);
}

}  // namespace capextcap
