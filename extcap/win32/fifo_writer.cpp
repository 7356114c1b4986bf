// SPDX-License-Identifier: BSD-3-Clause
#include "fifo_writer.h"

#include <windows.h>

namespace capextcap {
namespace {

HANDLE AsHandle(intptr_t native) { return reinterpret_cast<HANDLE>(native); }

bool PipeClosed(DWORD error) { return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE; }

}  // namespace

FifoWriter::~FifoWriter() {
    if (native_ != kNone) CloseHandle(AsHandle(native_));
}

OpenResult FifoWriter::Open(const std::string& path) {
    // Wireshark hands over a named pipe (\\.\pipe\...) that it has made and
    // waits on, so it opens at once; a plain file (by hand) is made or
    // emptied.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = "cannot open " + path + ": error " + std::to_string(GetLastError());
        return OpenResult::kFailed;
    }
    native_ = reinterpret_cast<intptr_t>(handle);
    return OpenResult::kOpen;
}

// Wireshark ends the program on Windows with TerminateProcess, not with a
// stop request that a write would have to obey.
void FifoWriter::Stopping() {}

WriteResult FifoWriter::Write(const Bytes& bytes, const std::vector<size_t>&) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done);
        if (!WriteFile(AsHandle(native_), bytes.data() + done, chunk, &written, nullptr)) {
            const DWORD error = GetLastError();
            if (PipeClosed(error)) return WriteResult::kReaderGone;
            error_ = "cannot write the capture: error " + std::to_string(error);
            return WriteResult::kFailed;
        }
        done += written;
    }
    return WriteResult::kWritten;
}

bool FifoWriter::ReaderGone() {
    // A write of nothing fails on a pipe whose reader has closed it.
    DWORD written = 0;
    return !WriteFile(AsHandle(native_), "", 0, &written, nullptr) && PipeClosed(GetLastError());
}

}  // namespace capextcap
