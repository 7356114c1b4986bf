// SPDX-License-Identifier: BSD-3-Clause
#include "capture_thread.h"

#include <pthread.h>
#include <time.h>

namespace testbed {
namespace {

double Seconds(const timespec& time) {
    return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9;
}

}  // namespace

// The loop runs on the new thread with this object's own copy of the entry. The thread starts in
// the body, once every member it uses exists.
CaptureThread::CaptureThread(const InterfaceEntry& entry)
    : entry_(entry), finished_(done_.get_future()) {
    thread_ = std::thread([this] {
        StartPacketCapturingBlocking(&entry_);
        returnedAt_ = std::chrono::steady_clock::now();
        timespec used{};
        // This clock belongs to the calling thread, so it has to be read here, before the thread
        // ends.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        cpuSeconds_ = Seconds(used);
        // Comes last: whoever sees the future ready may then read returnedAt_ and cpuSeconds_
        // without a lock.
        done_.set_value();
    });
}

CaptureThread::~CaptureThread() {
    // Repeats the close every 100 ms until the loop is seen to have returned.
    while (!Returned(std::chrono::milliseconds(100)))
        CloseInterfaceStartedWithCapturingBlocking(&entry_);
    thread_.join();
}

double CaptureThread::CpuSecondsNow() {
    if (Returned(std::chrono::milliseconds(0))) return cpuSeconds_;
    clockid_t clock;
    timespec used{};
    if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return 0;
    return Seconds(used);
}

// Only waits and never calls get(), so the future stays valid and this can be asked repeatedly.
bool CaptureThread::Returned(std::chrono::milliseconds deadline) {
    return finished_.wait_for(deadline) == std::future_status::ready;
}

}  // namespace testbed
