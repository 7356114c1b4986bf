/*
 * Carries capture bytes to one path: the constructor opens the descriptor, Write pushes a buffer
 * out whole, and the destructor closes it. A failed open leaves the descriptor negative and the
 * reason in error_, so callers look there before writing.
 */
#include "fifo_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace capextcap {

FifoWriter::FifoWriter(const std::string& path) {
    // Wireshark opens its end first; a plain file (by hand) is made or emptied.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) error_ = "cannot open " + path + ": " + std::strerror(errno);
}

FifoWriter::~FifoWriter() {
    if (fd_ >= 0) close(fd_);
}

WriteResult FifoWriter::Write(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
        if (written >= 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (errno == EINTR) continue;
        // Arrives as an error only while SIGPIPE is ignored; by default the signal ends the
        // process.
        if (errno == EPIPE) return WriteResult::kReaderGone;
        error_ = std::string("cannot write the capture: ") + std::strerror(errno);
        return WriteResult::kFailed;
    }
    return WriteResult::kWritten;
}

}  // namespace capextcap
