// SPDX-License-Identifier: BSD-3-Clause
// The frames that the taps of the test's namespace sent, as tap_stream writes
// them to this program's standard input (see in_namespace.sh).
#ifndef CAPBRIDGE_TESTS_WINDOWS_TAP_FRAMES_H
#define CAPBRIDGE_TESTS_WINDOWS_TAP_FRAMES_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wintest {

using Bytes = std::vector<uint8_t>;

// Starts reading standard input on a thread of its own, once per process.
// True once the stream said that every tap is attached, within the deadline.
bool TapsReady(std::chrono::milliseconds deadline = std::chrono::seconds(10));

// The next frame that the tap sent, or none once the deadline passes.
std::optional<Bytes> NextFrameFrom(const std::string& tap,
                                   std::chrono::milliseconds deadline = std::chrono::seconds(3));

}  // namespace wintest

#endif
