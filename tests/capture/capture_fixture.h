// SPDX-License-Identifier: BSD-3-Clause
// What the capture and injection tests share: consumers that keep every
// delivered block, and board ports of the test bed with a socket on each far
// end. Works against the core library and against libcapbridge.so alike: it
// uses the public exports only.
#ifndef CAPBRIDGE_TEST_CAPTURE_FIXTURE_H
#define CAPBRIDGE_TEST_CAPTURE_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capbridge.h"
#include "capture_thread.h"
#include "frame_port.h"
#include "live_links_test.h"
#include "test_frames.h"
#include "traffic_senders.h"

namespace capturetest {

using namespace std::chrono_literals;
using testbed::BoardName;
using testbed::CaptureThread;
using testbed::Frame;
using testbed::IsTestFrame;
using testbed::PeerName;
using testbed::StreamOf;
using testbed::TestFrame;
using testbed::TrafficSenders;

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

// Board ports 0..count-1 of the test bed, a socket on each far end, and the
// collectors emptied afterwards. Skips without root.
class CaptureLinks : public testbed::LiveLinksTest {
protected:
    void SetUpLinks(int count);
    void TearDown() override;

    const InterfaceEntry& Entry(int index) const { return links_->Board(index); }
    testbed::RawPort& Peer(int index) { return *peers_.at(index); }
    testbed::TestNamespace& Namespace() { return links_->Namespace(); }
    // Writes test frames on the peer until the collector holds one; false at the deadline.
    bool WaitUntilCapturing(int index, Collector& collector, std::chrono::milliseconds deadline = 5s);
    // Closes every interface still open, from the teardown.
    void CloseAll() { links_->CloseAll(); }

    std::vector<std::unique_ptr<testbed::RawPort>> peers_;
};

}  // namespace capturetest

#endif
