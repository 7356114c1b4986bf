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
    // stop.
    for (;;) {
        const int fd =
            open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            native_ = fd;
            return OpenResult::kOpen;
        }
        if (errno == EINTR) continue;
        if (errno != ENXIO) {
            error_ = "cannot open " + path + ": " + std::strerror(errno);
            return OpenResult::kFailed;
        }
        pollfd wait{static_cast<int>(stop_.waitable()), POLLIN, 0};
        if (poll(&wait, 1, kReaderPollMilliseconds) > 0 && (wait.revents & POLLIN))
            return OpenResult::kStopped;
    }
}

void FifoWriter::Stopping() {
    if (!giveUpAt_) giveUpAt_ = std::chrono::steady_clock::now() + kStopGrace;
}

WriteResult FifoWriter::Write(const Bytes& bytes) {
    const int fd = static_cast<int>(native_);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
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
        if (giveUpAt_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *giveUpAt_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) return WriteResult::kStopped;
            timeout = static_cast<int>(left.count()) + 1;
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
