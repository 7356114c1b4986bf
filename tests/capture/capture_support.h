// What the capture and injection tests share: veth links in a namespace of
// the test's own whose near ends discovery lists as boards' ports, consumers
// that keep every delivered block, and a thread that runs the capture loop.
// Works against the core library and against libcapbridge.so alike: it uses
// the public exports only.
#ifndef CAPBRIDGE_TEST_CAPTURE_SUPPORT_H
#define CAPBRIDGE_TEST_CAPTURE_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capbridge.h"
#include "frame_port.h"
#include "test_namespace.h"

namespace capturetest {

using testbed::Frame;
using namespace std::chrono_literals;

// Test traffic carries a local experimental EtherType, so nothing else on the
// link is mistaken for it.
constexpr uint16_t kTestEtherType = 0x88B5;

// A test frame whose payload names its stream and sequence number.
Frame TestFrame(uint32_t stream, uint32_t sequence, size_t payloadLength = 46);
bool IsTestFrame(const Frame& frame);
uint32_t StreamOf(const Frame& frame);

struct Delivery {
    int32_t reserved;
    uint8_t* block;  // the consumer's own copy, kept until the collector is reset
    uint16_t length;
    Frame bytes;
};

// Everything one consumer function received. The blocks are kept alive, so a
// reused block would show up as a repeated address, and released with free()
// on Reset.
class Collector {
public:
    void Add(int32_t reserved, uint8_t* block, uint16_t length);
    // Waits until count test frames have arrived; false at the deadline.
    bool WaitForTestFrames(size_t count, std::chrono::milliseconds deadline = 5s);
    // Waits until count test frames of the stream have arrived; false at the deadline.
    bool WaitForStream(uint32_t stream, size_t count, std::chrono::milliseconds deadline = 5s);
    std::vector<Delivery> Deliveries();
    std::vector<Frame> TestFrames();
    size_t Count();
    // Waits until more than seen deliveries have arrived; false at the deadline.
    bool WaitForMore(size_t seen, std::chrono::milliseconds deadline = 5s);
    void Reset();
    // Runs inside the consumer after the delivery is recorded, on the capturing thread.
    void SetHook(std::function<void(const Delivery&)> hook);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Delivery> deliveries_;
    std::function<void(const Delivery&)> hook_;
};

constexpr int kCollectors = 4;
Collector& CollectorAt(int slot);

template <int Slot>
void CollectInto(int32_t reserved, uint8_t* block, uint16_t length) {
    CollectorAt(Slot).Add(reserved, block, length);
}

inline FrameConsumer ConsumerAt(int slot) {
    static const FrameConsumer consumers[kCollectors] = {CollectInto<0>, CollectInto<1>,
                                                         CollectInto<2>, CollectInto<3>};
    return consumers[slot];
}

// Runs StartPacketCapturingBlocking on a thread of its own.
class CaptureThread {
public:
    explicit CaptureThread(const InterfaceEntry& entry);
    ~CaptureThread();  // closes the interface if the loop still runs, and joins
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    bool Returned(std::chrono::milliseconds deadline = 5s);
    std::chrono::steady_clock::time_point ReturnedAt() const { return returnedAt_; }

private:
    InterfaceEntry entry_;
    std::promise<void> done_;
    std::future<void> finished_;
    std::chrono::steady_clock::time_point returnedAt_;
    std::thread thread_;
};

// Writes test frames onto a peer until stopped.
class TrafficThread {
public:
    TrafficThread(const std::string& peer, uint32_t stream,
                  std::chrono::microseconds gap = std::chrono::microseconds(200));
    ~TrafficThread();
    TrafficThread(const TrafficThread&) = delete;
    TrafficThread& operator=(const TrafficThread&) = delete;
    uint32_t Sent() const { return sent_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> sent_{0};
    std::thread thread_;
};

// One or more veth pairs "capN" (listed as a board's port) and "peerN" in a
// namespace of the test's own; the registry is initialised and the ports are
// discovered. Skips without root.
class VethLinks : public ::testing::Test {
protected:
    void SetUpLinks(int count);
    void TearDown() override;

    const InterfaceEntry& Entry(int index) const { return entries_.at(index); }
    testbed::RawPort& Peer(int index) { return *peers_.at(index); }
    static std::string CapName(int index) { return "cap" + std::to_string(index); }
    static std::string PeerName(int index) { return "peer" + std::to_string(index); }
    // Writes test frames on the peer until the collector holds one; false at the deadline.
    bool WaitUntilCapturing(int index, Collector& collector, std::chrono::milliseconds deadline = 5s);
    // Closes every interface still open, from the teardown.
    void CloseAll();

    std::unique_ptr<testbed::TestNamespace> ns_;
    std::vector<InterfaceEntry> entries_;
    std::vector<char*> namesToFree_;
    std::vector<std::unique_ptr<testbed::RawPort>> peers_;
};

}  // namespace capturetest

#endif
