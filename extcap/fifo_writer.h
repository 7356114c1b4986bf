// SPDX-License-Identifier: BSD-3-Clause
// The capture stream's way out: the fifo (on Windows the named pipe) that
// Wireshark reads. Opening it waits for its reader, and a stop request ends
// that wait; a write holds whole records unless a stop cuts it short.
#ifndef CAPEXTCAP_FIFO_WRITER_H
#define CAPEXTCAP_FIFO_WRITER_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture_records.h"

namespace capextcap {

class StopSignal;

enum class OpenResult { kOpen, kStopped, kFailed };
enum class WriteResult { kWritten, kReaderGone, kStopped, kFailed };

// How long a reader still gets to take what is written once a stop is
// requested: a reader that keeps reading gets every record, one that stalls
// cannot hold the program past it.
constexpr std::chrono::milliseconds kStopGrace{500};
// After the grace no record is begun, and one begun before gets this much
// longer to go out whole (a reader that takes nothing in it has stalled):
// the stream ends between records.
constexpr std::chrono::milliseconds kRecordFinish{100};

class FifoWriter {
public:
    explicit FifoWriter(const StopSignal& stop) : stop_(stop) {}
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    // Wireshark opens its end after it has started the program; a plain
    // file (by hand) is made or emptied.
    OpenResult Open(const std::string& path);
    bool ok() const { return native_ != kNone; }
    const std::string& error() const { return error_; }
    // The descriptor (POSIX) or HANDLE (Windows).
    intptr_t native() const { return native_; }

    // Writes the bytes whole, unless the reader has gone, the write fails,
    // or a stop was requested and the reader did not take them within
    // kStopGrace of it (POSIX; on Windows the write waits for the reader).
    // The bytes are records that end at recordEnds (ascending, the last one
    // at the end): what a stop leaves out is whole records.
    WriteResult Write(const Bytes& bytes, const std::vector<size_t>& recordEnds);
    WriteResult Write(const Bytes& bytes) { return Write(bytes, {bytes.size()}); }
    // Starts the stop's grace period (also started by a write that sees the
    // stop request while it waits).
    void Stopping();
    // Whether the reader has gone, found without writing a byte.
    bool ReaderGone();

private:
    static constexpr intptr_t kNone = -1;
    const StopSignal& stop_;
    intptr_t native_ = kNone;
    std::string error_;
    std::optional<std::chrono::steady_clock::time_point> giveUpAt_;
};

}  // namespace capextcap

#endif
