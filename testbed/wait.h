// SPDX-License-Identifier: BSD-3-Clause
// The one way the test bed waits for something that happens on another
// thread or in the kernel: poll the condition until a deadline, never a
// fixed sleep.
#ifndef CAPBRIDGE_TESTBED_WAIT_H
#define CAPBRIDGE_TESTBED_WAIT_H

#include <chrono>
#include <thread>

namespace testbed {

// True as soon as done() is; false once the deadline has passed without it.
template <typename Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds deadline = std::chrono::seconds(10),
               std::chrono::milliseconds poll = std::chrono::milliseconds(1)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace testbed

#endif
