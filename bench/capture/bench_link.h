// The link every capture and send measurement runs on: one veth pair in a
// namespace of the process's own, its near end discovered as a board's port,
// and sender threads that write frames onto the far end as fast as they can.
#ifndef CAPBRIDGE_BENCH_LINK_H
#define CAPBRIDGE_BENCH_LINK_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capbridge.h"
#include "test_namespace.h"

namespace capbench {

class BenchLink {
public:
    BenchLink();  // check ok() afterwards
    ~BenchLink();
    BenchLink(const BenchLink&) = delete;
    BenchLink& operator=(const BenchLink&) = delete;

    bool ok() const { return ok_; }
    const InterfaceEntry& entry() const { return entry_; }
    const char* device() const { return "bcap0"; }
    const char* peer() const { return "bpeer0"; }

private:
    std::unique_ptr<testbed::TestNamespace> ns_;
    InterfaceEntry entry_{};
    bool ok_ = false;
};

// Threads that each write the frame onto the device until stopped.
class Blasters {
public:
    Blasters(const std::string& device, const std::vector<uint8_t>& frame, int threads);
    ~Blasters();
    Blasters(const Blasters&) = delete;
    Blasters& operator=(const Blasters&) = delete;
    uint64_t Sent() const { return sent_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
    std::vector<std::thread> threads_;
};

}  // namespace capbench

#endif
