// SPDX-License-Identifier: BSD-3-Clause
// Counts the process's open file descriptors, so a test can tell that every
// handle it made (a capture socket, a file) was given back.
#ifndef CAPBRIDGE_TEST_OPEN_DESCRIPTORS_H
#define CAPBRIDGE_TEST_OPEN_DESCRIPTORS_H

#include <cstddef>
#include <filesystem>

namespace testbed {

inline size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}  // namespace testbed

#endif
