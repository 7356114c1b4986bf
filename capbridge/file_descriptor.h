// SPDX-License-Identifier: BSD-3-Clause
#pragma once

#ifndef _WIN32
#include <unistd.h>

namespace capbridge {

// A POSIX descriptor closed when it goes out of scope; -1 is none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace capbridge
#endif
