/*
 * Builds and recognises numbered test frames, records what capture consumers receive, and runs the
 * blocking capture loop and a sender on threads of their own. The fixture makes the links first,
 * then discovers the ports; after that a capture thread delivers blocks to the collector of a
 * slot, which wakes the tests waiting on it. Collectors are statics that outlive a test, so
 * teardown resets them, and only after the interfaces are closed.
 */
#include "capture_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pcap_decorator.h"

namespace capturetest {

// The payload starts with both numbers in big-endian order, so stream 0x01020304 becomes 01 02 03
// 04; a shorter payloadLength is raised to 8 to make room for them.
Frame TestFrame(uint32_t stream, uint32_t sequence, size_t payloadLength) {
    std::vector<uint8_t> payload(std::max<size_t>(payloadLength, 8));
    for (int i = 0; i < 4; ++i) {
        payload[i] = static_cast<uint8_t>(stream >> (24 - 8 * i));
        payload[4 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
    }
    for (size_t i = 8; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + sequence);
    return testbed::MakeEthernetFrame(kTestEtherType, payload);
}

bool IsTestFrame(const Frame& frame) {
    return frame.size() >= 14 && frame[12] == (kTestEtherType >> 8) &&
           frame[13] == (kTestEtherType & 0xFF);
}

// 18 is the 14-byte Ethernet header plus four stream bytes. A shorter frame gives 0, the same as a
// real stream 0, and the EtherType is not looked at, so callers ask IsTestFrame first.
uint32_t StreamOf(const Frame& frame) {
    if (frame.size() < 18) return 0;
    return uint32_t(frame[14]) << 24 | uint32_t(frame[15]) << 16 | uint32_t(frame[16]) << 8 | frame[17];
}

void Collector::Add(int32_t reserved, uint8_t* block, uint16_t length) {
    std::function<void(const Delivery&)> hook;
    Delivery delivery{reserved, block, length, Frame(block, block + length)};
    {
        std::lock_guard<std::mutex> hold(mutex_);
        deliveries_.push_back(delivery);
        hook = hook_;
    }
    arrived_.notify_all();
    // The hook runs on a copy and after the lock is released, so it may call the collector's own
    // methods, which take the same non-recursive mutex.
    if (hook) hook(delivery);
}

// The predicate recounts what has been stored since the last Reset, so frames that came before the
// call count too and can satisfy it at once.
bool Collector::WaitForTestFrames(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> hold(mutex_);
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

// The copy shares its block pointers with the collector: after Reset they dangle, while the bytes
// member stays valid.
std::vector<Delivery> Collector::Deliveries() {
    std::lock_guard<std::mutex> hold(mutex_);
    return deliveries_;
}

std::vector<Frame> Collector::TestFrames() {
    std::vector<Frame> frames;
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
    static Collector collectors[kCollectors];
    return collectors[slot];
}

CaptureThread::CaptureThread(const InterfaceEntry& entry)
    : entry_(entry), finished_(done_.get_future()) {
    thread_ = std::thread([this] {
        StartPacketCapturingBlocking(&entry_);
        // Written before the promise is fulfilled, so a test that has seen Returned() give true
        // can read the time without a race.
        returnedAt_ = std::chrono::steady_clock::now();
        done_.set_value();
    });
}

CaptureThread::~CaptureThread() {
    // A test that stopped early still has to end its loop before the join.
    while (!Returned(100ms)) CloseInterfaceStartedWithCapturingBlocking(&entry_);
    thread_.join();
}

bool CaptureThread::Returned(std::chrono::milliseconds deadline) {
    return finished_.wait_for(deadline) == std::future_status::ready;
}

TrafficThread::TrafficThread(const std::string& peer, uint32_t stream,
                             std::chrono::microseconds gap) {
    thread_ = std::thread([this, peer, stream, gap] {
        testbed::RawPort port(peer);
        while (!stop_) {
            // A peer that went away (a deleted link) just stops the traffic.
            if (!port.ok() || !port.Write(TestFrame(stream, sent_))) break;
            // Doubles as the next sequence number and is raised only after a successful write, so
            // Sent() counts frames written.
            ++sent_;
            if (gap.count()) std::this_thread::sleep_for(gap);
        }
    });
}

TrafficThread::~TrafficThread() {
    stop_ = true;
    thread_.join();
}

// The skip and the assertions return from this function only; a caller goes on running and has to
// check before it uses the entries.
void VethLinks::SetUpLinks(int count) {
    if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root and /dev/net/tun";
    ns_ = std::make_unique<testbed::TestNamespace>();
    ASSERT_TRUE(ns_->ok());
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(ns_->AddVeth(CapName(i), PeerName(i)));
        pcap_decorator::SetDescription(CapName(i), " QAV RNDIS PORT ");
    }
    InitializePCAPAccess();
    int32_t listed = 0;
    InterfaceEntry* array = GetListOfQAVRNDISDevices(&listed);
    ASSERT_EQ(listed, count);
    entries_.assign(array, array + listed);
    std::free(array);
    for (const InterfaceEntry& entry : entries_) namesToFree_.push_back(entry.name);
    // Sorting lines Entry(i) up with Peer(i). The order is textual, cap10 before cap2, so the name
    // check below holds for up to ten links.
    std::sort(entries_.begin(), entries_.end(), [](const InterfaceEntry& a, const InterfaceEntry& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (int i = 0; i < count; ++i) {
        ASSERT_STREQ(entries_[i].name, CapName(i).c_str());
        peers_.push_back(std::make_unique<testbed::RawPort>(PeerName(i)));
        ASSERT_TRUE(peers_.back()->ok());
    }
}

bool VethLinks::WaitUntilCapturing(int index, Collector& collector,
                                   std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (uint32_t probe = 0; std::chrono::steady_clock::now() < until; ++probe) {
        if (!Peer(index).Write(TestFrame(0xC0FFEE, probe))) return false;
        if (collector.WaitForTestFrames(1, 50ms)) return true;
    }
    return false;
}

void VethLinks::CloseAll() {
    for (const InterfaceEntry& entry : entries_) CloseInterfaceStartedWithCapturingBlocking(&entry);
}

// A skipped test has no namespace and nothing to undo. Otherwise the names are freed only after
// CloseAll has passed the entries that point to them, and the peers go before the namespace they
// live in.
void VethLinks::TearDown() {
    if (!ns_) return;
    CloseAll();
    DestroyPCAPAccess();
    for (char* name : namesToFree_) std::free(name);
    for (int slot = 0; slot < kCollectors; ++slot) CollectorAt(slot).Reset();
    peers_.clear();
    pcap_decorator::Clear();
    ns_.reset();
}

}  // namespace capturetest
