// SPDX-License-Identifier: BSD-3-Clause
// A host thread inside StartPacketCapturingBlocking. The destructor closes
// the interface until the loop has returned and then joins, so a test that
// stopped early (a failed assertion) never hangs in the join.
#ifndef CAPBRIDGE_TESTBED_CAPTURE_THREAD_H
#define CAPBRIDGE_TESTBED_CAPTURE_THREAD_H

#include <chrono>
#include <future>
#include <thread>

#include "capbridge.h"

namespace testbed {

class CaptureThread {
public:
    explicit CaptureThread(const InterfaceEntry& entry);
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // True once StartPacketCapturingBlocking has returned, waiting up to deadline.
    bool Returned(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // When it returned; known once Returned() said so.
    std::chrono::steady_clock::time_point ReturnedAt() const { return returnedAt_; }
    // CPU time the thread used, known once it has returned.
    double CpuSeconds() const { return cpuSeconds_; }
    // CPU time the thread has used so far, read while it runs.
    double CpuSecondsNow();

private:
    InterfaceEntry entry_;
    std::promise<void> done_;
    std::future<void> finished_;
    std::chrono::steady_clock::time_point returnedAt_;
    double cpuSeconds_ = 0;
    std::thread thread_;
};

}  // namespace testbed

#endif
