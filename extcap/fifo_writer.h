// SPDX-License-Identifier: BSD-3-Clause
// The capture stream's way out: the fifo (on Windows the named pipe) that
// Wireshark reads, written whole or not at all.
#ifndef CAPEXTCAP_FIFO_WRITER_H
#define CAPEXTCAP_FIFO_WRITER_H

#include <cstdint>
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

    bool ok() const { return native_ != kNone; }
    const std::string& error() const { return error_; }
    // The descriptor (POSIX) or HANDLE (Windows).
    intptr_t native() const { return native_; }

    WriteResult Write(const Bytes& bytes);
    // Whether the reader has gone, found without writing a byte.
    bool ReaderGone();

private:
    static constexpr intptr_t kNone = -1;
    intptr_t native_ = kNone;
    std::string error_;
};

}  // namespace capextcap

#endif
