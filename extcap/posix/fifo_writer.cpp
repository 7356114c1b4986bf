// SPDX-License-Identifier: BSD-3-Clause
#include "fifo_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stop_signal.h"

namespace capextcap {
namespace {

// How often the open looks again for the fifo's reader.
constexpr int kReaderPollMilliseconds = 10;

}  // namespace

FifoWriter::~FifoWriter() {
    if (native_ != kNone) close(static_cast<int>(native_));
}

OpenResult FifoWriter::Open(const std::string& path) {
    // Without blocking: a fifo without its reader fails with ENXIO, and the
    // wait for the reader watches the stop request beside it. The descriptor
    // stays non-blocking, so a reader that stalls cannot hold a write past a
    // stop. Once the path was a fifo it is never made: a fifo removed while
    // the program waits ends the wait, instead of becoming a file that
    // nobody reads.
    bool wasFifo = false;
    for (;;) {
        const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | (wasFifo ? 0 : O_CREAT | O_TRUNC);
        const int fd = open(path.c_str(), flags, 0644);
        if (fd >= 0) {
            native_ = fd;
            return OpenResult::kOpen;
        }
        if (errno == EINTR) continue;
        if (errno == ENOENT && wasFifo) {
            error_ = "the fifo " + path + " was removed before its reader came";
            return OpenResult::kFailed;
        }
        if (errno != ENXIO) {
            error_ = "cannot open " + path + ": " + std::strerror(errno);
            return OpenResult::kFailed;
        }
        wasFifo = true;
        pollfd wait{static_cast<int>(stop_.waitable()), POLLIN, 0};
        if (poll(&wait, 1, kReaderPollMilliseconds) > 0 && (wait.revents & POLLIN))
            return OpenResult::kStopped;
    }
}

void FifoWriter::Stopping() {
    if (!giveUpAt_) giveUpAt_ = std::chrono::steady_clock::now() + kStopGrace;
}

WriteResult FifoWriter::Write(const Bytes& bytes, const std::vector<size_t>& recordEnds) {
    using Clock = std::chrono::steady_clock;
    const int fd = static_cast<int>(native_);
    size_t done = 0;
    auto nextEnd = recordEnds.begin();
    while (done < bytes.size()) {
        while (nextEnd != recordEnds.end() && *nextEnd <= done) ++nextEnd;
        const bool betweenRecords =
            done == 0 || (nextEnd != recordEnds.begin() && nextEnd[-1] == done);
        size_t until = bytes.size();
        std::optional<Clock::time_point> waitUntil = giveUpAt_;
        if (giveUpAt_ && Clock::now() >= *giveUpAt_) {
            // Past the grace: the record begun goes out whole, no other.
            if (betweenRecords) return WriteResult::kStopped;
            until = nextEnd != recordEnds.end() ? *nextEnd : bytes.size();
            waitUntil = *giveUpAt_ + kRecordFinish;
            if (Clock::now() >= *waitUntil) return WriteResult::kStopped;
        }
        const ssize_t written = write(fd, bytes.data() + done, until - done);
        if (written >= 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EPIPE) return WriteResult::kReaderGone;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error_ = std::string("cannot write the capture: ") + std::strerror(errno);
            return WriteResult::kFailed;
        }
        // The reader is behind: wait for room, for the stop request, and
        // after it for the end of its grace.
        int timeout = -1;
        if (waitUntil) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*waitUntil - Clock::now());
            timeout = left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
        }
        pollfd waits[2] = {{fd, POLLOUT, 0}, {static_cast<int>(stop_.waitable()), POLLIN, 0}};
        if (poll(waits, giveUpAt_ ? 1 : 2, timeout) > 0 && (waits[1].revents & POLLIN)) Stopping();
    }
    return WriteResult::kWritten;
}

bool FifoWriter::ReaderGone() {
    // A pipe's write end reports an error once no reader is left.
    pollfd check{static_cast<int>(native_), 0, 0};
    return poll(&check, 1, 0) > 0 && (check.revents & (POLLERR | POLLHUP));
}

}  // namespace capextcap
