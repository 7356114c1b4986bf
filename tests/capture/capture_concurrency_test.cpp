// SPDX-License-Identifier: BSD-3-Clause
// Closing from another thread while a loop captures, several loops at once,
// consumers that call back into the library, and links that vanish.
#include <random>

#include "capture_fixture.h"
#include "open_descriptors.h"

namespace capturetest {
namespace {

class CaptureThreads : public CaptureLinks {};

TEST_F(CaptureThreads, CloseFromAnotherThreadAtRandomMomentsEndsTheLoopEveryTime) {
    SetUpLinks(1);
    if (!LinksReady()) return;
    const InterfaceEntry& entry = Entry(0);
    Collector& collector = CollectorAt(0);
    // Slow deliveries, so that closes also land in the middle of one.
    collector.SetHook([](const Delivery&) { std::this_thread::sleep_for(std::chrono::microseconds(50)); });
    AttachToInterface(&entry, ConsumerAt(0));
    TrafficSenders traffic(PeerName(0), 1, 10000);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayMicros(0, 3000);
    int roundsClosedWhileDelivering = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
        CaptureThread capture(entry);
        // Most rounds close before the loop is entered or while it waits for
        // its first frames; every fourth one once frames are flowing.
        if (round % 4 == 3) {
            if (collector.WaitForMore(collector.Count())) ++roundsClosedWhileDelivering;
        }
        const int delay = delayMicros(random);
        if (delay % 4 == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ASSERT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
        ASSERT_TRUE(capture.Returned());
        EXPECT_EQ(IsInterfaceOpen(&entry), 0);
        EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 0);
    }
    EXPECT_GE(roundsClosedWhileDelivering, 20) << "too few rounds closed while frames flowed";
}

TEST_F(CaptureThreads, SeveralInterfacesCaptureAtOnceAndDeliveriesNeverOverlap) {
    constexpr int kLinks = 3;
    SetUpLinks(kLinks);
    if (!LinksReady()) return;
    std::atomic<int> inFlight{0};
    std::atomic<int> overlaps{0};
    for (int i = 0; i < kLinks; ++i) {
        CollectorAt(i).SetHook([&](const Delivery&) {
            if (inFlight.fetch_add(1) != 0) ++overlaps;
            std::this_thread::sleep_for(std::chrono::microseconds(30));
            inFlight.fetch_sub(1);
        });
        AttachToInterface(&Entry(i), ConsumerAt(i));
        ASSERT_EQ(OpenInterfaceToPCAP(&Entry(i)), 1);
    }
    std::vector<std::unique_ptr<CaptureThread>> captures;
    std::vector<std::unique_ptr<TrafficSenders>> traffic;
    for (int i = 0; i < kLinks; ++i) {
        captures.push_back(std::make_unique<CaptureThread>(Entry(i)));
        traffic.push_back(std::make_unique<TrafficSenders>(PeerName(i), 10 + i, 5000));
    }
    for (int i = 0; i < kLinks; ++i) EXPECT_TRUE(CollectorAt(i).WaitForTestFrames(300, 20s)) << i;

    // All closes at once, each from a thread of its own.
    std::vector<std::thread> closers;
    std::atomic<int> closed{0};
    for (int i = 0; i < kLinks; ++i)
        closers.emplace_back([&, i] { closed += CloseInterfaceStartedWithCapturingBlocking(&Entry(i)); });
    for (auto& closer : closers) closer.join();
    EXPECT_EQ(closed, kLinks);
    for (auto& capture : captures) EXPECT_TRUE(capture->Returned());
    traffic.clear();
    EXPECT_EQ(overlaps, 0);
    for (int i = 0; i < kLinks; ++i)
        for (const Frame& frame : CollectorAt(i).TestFrames())
            EXPECT_EQ(StreamOf(frame), uint32_t(10 + i)) << "a frame of another link";
}

TEST_F(CaptureThreads, ConsumerCallingBackIntoTheLibraryDoesNotDeadlock) {
    SetUpLinks(2);
    if (!LinksReady()) return;
    const InterfaceEntry& own = Entry(0);
    const InterfaceEntry& other = Entry(1);
    std::atomic<int> calls{0};
    std::atomic<int> otherClosed{-1};
    std::atomic<int> ownClosed{-1};
    std::atomic<int> failures{0};
    CollectorAt(0).SetHook([&](const Delivery&) {
        const int call = ++calls;
        if (IsInterfaceOpen(&own) != 1 && ownClosed < 0) ++failures;
        AttachToInterface(&own, ConsumerAt(0));
        int32_t count = 0;
        InterfaceEntry* listed = GetListOfQAVRNDISDevices(&count);  // registry names: keep them
        if (count != 2) ++failures;
        std::free(listed);
        if (IsInterfaceOpen(&other) == 1 &&
            SendPacketsToPCAPDirectly(&other, TestFrame(99, call).data(), 60) != 1)
            ++failures;
        // The other loop may be waiting for the lock this delivery holds.
        if (call == 20) otherClosed = CloseInterfaceStartedWithCapturingBlocking(&other);
        if (call == 40) ownClosed = CloseInterfaceStartedWithCapturingBlocking(&own);
    });
    AttachToInterface(&own, ConsumerAt(0));
    AttachToInterface(&other, ConsumerAt(1));
    ASSERT_EQ(OpenInterfaceToPCAP(&own), 1);
    ASSERT_EQ(OpenInterfaceToPCAP(&other), 1);
    CaptureThread ownCapture(own);
    CaptureThread otherCapture(other);
    TrafficSenders ownTraffic(PeerName(0), 1, 5000);
    TrafficSenders otherTraffic(PeerName(1), 2, 50000);

    EXPECT_TRUE(otherCapture.Returned(20s));
    EXPECT_TRUE(ownCapture.Returned(20s));
    EXPECT_EQ(otherClosed, 1);
    EXPECT_EQ(ownClosed, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(IsInterfaceOpen(&own), 0);
    EXPECT_EQ(IsInterfaceOpen(&other), 0);
    // Both can be opened again once their loops are gone.
    EXPECT_EQ(OpenInterfaceToPCAP(&own), 1);
    EXPECT_EQ(OpenInterfaceToPCAP(&other), 1);
    EXPECT_EQ(CloseInterfaceToPCAP(&own), 1);
    EXPECT_EQ(CloseInterfaceToPCAP(&other), 1);
}

TEST_F(CaptureThreads, LinkDeletedUnderARunningLoopEndsItAndLeavesTheInterfaceOpen) {
    SetUpLinks(1);
    if (!LinksReady()) return;
    const InterfaceEntry& entry = Entry(0);
    AttachToInterface(&entry, ConsumerAt(0));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayMicros(0, 2000);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            ASSERT_TRUE(links_->MakeBoard(0));
        }
        ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
        CaptureThread capture(entry);
        {
            TrafficSenders traffic(PeerName(0), 5, 5000);
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
            ASSERT_TRUE(Namespace().DeleteLink(BoardName(0)));  // the peer goes with it
        }
        if (round % 2 == 0) {
            ASSERT_TRUE(capture.Returned());
            EXPECT_EQ(IsInterfaceOpen(&entry), 1);  // ended on an error: still open
        }
        // Odd rounds: the close races the loop's own end.
        EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
        EXPECT_TRUE(capture.Returned());
        EXPECT_EQ(IsInterfaceOpen(&entry), 0);
    }
}

// One round: a close and several opens start together while the loop delivers.
void RaceOneClose(const InterfaceEntry& entry, const std::string& peer, Collector& collector,
                  int openers, std::mt19937& random) {
    TrafficSenders traffic(peer, 4, 20000);
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    CaptureThread capture(entry);
    ASSERT_TRUE(collector.WaitForMore(collector.Count())) << "the loop never delivered";

    std::atomic<bool> go{false};
    std::atomic<int> opened{0};
    std::vector<std::thread> racers;
    racers.emplace_back([&] {
        while (!go) std::this_thread::yield();
        EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
    });
    for (int opener = 0; opener < openers; ++opener) {
        const auto lag = std::chrono::microseconds(random() % 40);
        racers.emplace_back([&, lag] {
            while (!go) std::this_thread::yield();
            std::this_thread::sleep_for(lag);
            opened += OpenInterfaceToPCAP(&entry);
        });
    }
    go = true;
    for (auto& racer : racers) racer.join();
    EXPECT_EQ(opened, openers);
    ASSERT_TRUE(capture.Returned());
    if (IsInterfaceOpen(&entry)) {
        EXPECT_EQ(CloseInterfaceToPCAP(&entry), 1);
    }
}

// Opens that arrive while a close waits for the loop to end all wait too; once
// it has ended, only the first may open a handle, the others find it open.
TEST_F(CaptureThreads, OpensRacingACloseThatWaitsForTheLoopLeaveOneHandle) {
    SetUpLinks(1);
    if (!LinksReady()) return;
    const InterfaceEntry& entry = Entry(0);
    Collector& collector = CollectorAt(0);
    AttachToInterface(&entry, ConsumerAt(0));
    const size_t descriptorsBefore = testbed::OpenDescriptors();
    constexpr int kOpeners = 3;
    std::mt19937 random(20261222);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RaceOneClose(entry, PeerName(0), collector, kOpeners, random);
        if (HasFatalFailure()) return;
        ASSERT_EQ(testbed::OpenDescriptors(), descriptorsBefore) << "a handle was left open";
    }
}

TEST_F(CaptureThreads, OpensClosesAndLoopsFromManyThreadsKeepOneConsistentState) {
    SetUpLinks(1);
    if (!LinksReady()) return;
    const InterfaceEntry& entry = Entry(0);
    AttachToInterface(&entry, ConsumerAt(0));
    TrafficSenders traffic(PeerName(0), 3, 5000);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 6; ++worker)
        workers.emplace_back([&, worker] {
            std::mt19937 random(worker);
            while (!stop) {
                switch (random() % 6) {
                    case 0: OpenInterfaceToPCAP(&entry); break;
                    case 1: CloseInterfaceStartedWithCapturingBlocking(&entry); break;
                    case 2: CloseInterfaceToPCAP(&entry); break;
                    case 3: StartPacketCapturingBlocking(&entry); break;
                    case 4: IsInterfaceOpen(&entry); break;
                    default: break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
            }
        });
    std::this_thread::sleep_for(3s);
    stop = true;
    // Workers inside a loop need a close to come back.
    std::atomic<int> joined{0};
    std::thread joiner([&] {
        for (auto& worker : workers) worker.join();
        joined = 1;
    });
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!joined && std::chrono::steady_clock::now() < until) {
        CloseInterfaceStartedWithCapturingBlocking(&entry);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(joined, 1) << "a worker hangs";
    joiner.join();
    CloseInterfaceToPCAP(&entry);
    EXPECT_EQ(IsInterfaceOpen(&entry), 0);
    EXPECT_EQ(OpenInterfaceToPCAP(&entry), 1);
    EXPECT_EQ(CloseInterfaceToPCAP(&entry), 1);
}

}  // namespace
}  // namespace capturetest
