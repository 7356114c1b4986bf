// The capture stream's way out: the fifo (on Windows the named pipe) that
// Wireshark reads, written whole or not at all.
#ifndef CAPEXTCAP_FIFO_WRITER_H
#define CAPEXTCAP_FIFO_WRITER_H

#include <string>

#include "capture_records.h"

namespace capextcap {

enum class WriteResult { kWritten, kReaderGone, kFailed };

class FifoWriter {
public:
    explicit FifoWriter(const std::string& path);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    // A descriptor that reports an error once the reader has gone; -1 when
    // the platform cannot tell without a write.
    int pollFd() const { return fd_; }

    WriteResult Write(const Bytes& bytes);

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace capextcap

#endif
