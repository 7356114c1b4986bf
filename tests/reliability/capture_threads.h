// Host threads inside StartPacketCapturingBlocking, one per interface, and
// what libpcap counted on the library's own handle of an interface.
#ifndef CAPBRIDGE_RELIABILITY_CAPTURE_THREADS_H
#define CAPBRIDGE_RELIABILITY_CAPTURE_THREADS_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>

#include <pcap/pcap.h>

#include "capbridge.h"

namespace reliability {

class CaptureThread {
public:
    explicit CaptureThread(const InterfaceEntry& entry);
    ~CaptureThread();  // joins; a loop that never ends hangs here and ctest's timeout says so
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // True once StartPacketCapturingBlocking has returned, waiting up to deadline.
    bool Returned(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // CPU time the thread used, known once it has returned.
    double CpuSeconds() const { return cpuSeconds_; }
    // CPU time the thread has used so far, read while it runs.
    double CpuSecondsNow();

private:
    InterfaceEntry entry_;
    std::promise<void> done_;
    std::future<void> finished_;
    double cpuSeconds_ = 0;
    std::thread thread_;
};

// pcap_stats on the handle the library opened for the entry; none when the
// interface is not open or libpcap has no figures.
std::optional<pcap_stat> LibraryHandleStats(const InterfaceEntry& entry);

}  // namespace reliability

#endif
