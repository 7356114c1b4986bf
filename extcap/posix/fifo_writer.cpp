// SPDX-License-Identifier: BSD-3-Clause
#include "fifo_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace capextcap {

FifoWriter::FifoWriter(const std::string& path) {
    // Wireshark opens its end first; a plain file (by hand) is made or emptied.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    native_ = fd;
}

FifoWriter::~FifoWriter() {
    if (native_ != kNone) close(static_cast<int>(native_));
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
        error_ = std::string("cannot write the capture: ") + std::strerror(errno);
        return WriteResult::kFailed;
    }
    return WriteResult::kWritten;
}

bool FifoWriter::ReaderGone() {
    // A pipe's write end reports an error once no reader is left.
    pollfd check{static_cast<int>(native_), 0, 0};
    return poll(&check, 1, 0) > 0 && (check.revents & (POLLERR | POLLHUP));
}

}  // namespace capextcap
