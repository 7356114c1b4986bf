// SPDX-License-Identifier: BSD-3-Clause
#include "capture_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace capturetest {

// Keeps what capture loops hand to the consumers and lets test threads wait for it. CollectInto
// calls Add on the capturing thread; Add records the delivery under the mutex, wakes the waiters
// and runs a copy of the hook after unlocking, so a hook may use the collector, block or throw
// with the delivery already recorded. The collector owns the blocks until Reset frees them.
// CaptureLinks adds a socket per peer and resets the collectors last in its teardown.
void Collector::Add(int32_t reserved, uint8_t* block, uint16_t length) {
    std::function<void(const Delivery&)> hook;
    Delivery delivery{reserved, block, length, Frame(block, block + length)};
    {
        std::lock_guard<std::mutex> hold(mutex_);
        deliveries_.push_back(delivery);
        hook = hook_;
    }
    arrived_.notify_all();
    if (hook) hook(delivery);
}

bool Collector::WaitForTestFrames(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The count covers everything since the last Reset, so frames that arrived before the call
    // satisfy it at once.
    return arrived_.wait_for(hold, deadline, [&] {
        return static_cast<size_t>(std::count_if(deliveries_.begin(), deliveries_.end(),
                                                 [](const Delivery& d) {
                                                     return IsTestFrame(d.bytes);
                                                 })) >= count;
    });
}

bool Collector::WaitForStream(uint32_t stream, size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> hold(mutex_);
    return arrived_.wait_for(hold, deadline, [&] {
        return static_cast<size_t>(std::count_if(deliveries_.begin(), deliveries_.end(),
                                                 [stream](const Delivery& d) {
                                                     return IsTestFrame(d.bytes) && StreamOf(d.bytes) == stream;
                                                 })) >= count;
    });
}

std::vector<Delivery> Collector::Deliveries() {
    std::lock_guard<std::mutex> hold(mutex_);
    return deliveries_;
}

std::vector<Frame> Collector::TestFrames() {
    std::vector<Frame> frames;
    // Deliveries() locks the mutex and returns a copy. Taking the mutex here as well would lock it
    // twice on one thread.
    for (const Delivery& delivery : Deliveries())
        if (IsTestFrame(delivery.bytes)) frames.push_back(delivery.bytes);
    return frames;
}

size_t Collector::Count() {
    std::lock_guard<std::mutex> hold(mutex_);
    return deliveries_.size();
}

bool Collector::WaitForMore(size_t seen, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> hold(mutex_);
    return arrived_.wait_for(hold, deadline, [&] { return deliveries_.size() > seen; });
}

void Collector::Reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const Delivery& delivery : deliveries_) std::free(delivery.block);
    deliveries_.clear();
    hook_ = nullptr;
}

void Collector::SetHook(std::function<void(const Delivery&)> hook) {
    std::lock_guard<std::mutex> hold(mutex_);
    hook_ = std::move(hook);
}

Collector& CollectorAt(int slot) {
    // The collectors outlive the single test, so whatever TearDown did not reset would leak into
    // the next one. The slot is not checked and must be 0 to 3.
    static Collector collectors[kCollectors];
    return collectors[slot];
}

void CaptureLinks::SetUpLinks(int count) {
    LiveLinksTest::SetUpLinks(count);
    if (!LinksReady()) return;
    for (int i = 0; i < count; ++i) {
        peers_.push_back(std::make_unique<testbed::RawPort>(PeerName(i)));
        ASSERT_TRUE(peers_.back()->ok());
    }
}

bool CaptureLinks::WaitUntilCapturing(int index, Collector& collector,
                                      std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    // The loop may not be running yet when a probe is written, so probes repeat, each followed by
    // a wait of up to 50 ms.
    for (uint32_t probe = 0; std::chrono::steady_clock::now() < until; ++probe) {
        if (!Peer(index).Write(TestFrame(0xC0FFEE, probe))) return false;
        if (collector.WaitForTestFrames(1, 50ms)) return true;
    }
    return false;
}

void CaptureLinks::TearDown() {
    peers_.clear();
    LiveLinksTest::TearDown();
    for (int slot = 0; slot < kCollectors; ++slot) CollectorAt(slot).Reset();
}

}  // namespace capturetest
