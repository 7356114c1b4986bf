// SPDX-License-Identifier: BSD-3-Clause
// Closing from another thread while a loop captures, several loops at once,
// consumers that call back into the library, sends racing closes, and links
// that vanish.
#include <optional>
#include <random>

#include "capture_fixture.h"
#include "open_descriptors.h"
#include "pcap_handle_watch.h"
#include "wait.h"

namespace capturetest {
namespace {

// Sets opens, closes, sends and capture loops against each other on live veth links and checks
// that calls return the right values, that loops end, and that no handle is leaked or freed while
// in use. A test brings up its links, attaches collectors as consumers, opens the interface and
// only then starts a CaptureThread, since a loop on a closed interface returns at once.
// TrafficSenders write on the peer end so that the loop has frames to deliver. Hooks run on the
// capturing thread while the test thread closes, so what they share is atomic.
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
    // The fixed seed gives every run the same sequence of delays; the interleaving of the threads
    // still varies.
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
            // Count() is read before the wait starts, so only a delivery newer than this moment
            // satisfies it. A timeout does not fail the round, it just leaves it uncounted.
            if (collector.WaitForMore(collector.Count())) ++roundsClosedWhileDelivering;
        }
        const int delay = delayMicros(random);
        // A multiple of 4 yields instead of sleeping, because even a very short sleep takes a
        // while to wake up: 8 yields, 9 sleeps for 9 microseconds. The yield lets the close come
        // as early as possible.
        if (delay % 4 == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ASSERT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
        ASSERT_TRUE(capture.Returned());
        EXPECT_EQ(IsInterfaceOpen(&entry), 0);
        // The interface is already closed, so a second close has nothing to do and must say so
        // with 0.
        EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 0);
    }
    // Rounds 3, 7, ... 99 wait for a delivery, 25 in all, so up to five may time out before the
    // test fails.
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
            // fetch_add returns the value before the addition, so anything but 0 means that
            // another interface's delivery is inside its hook right now. All three hooks share the
            // one counter.
            if (inFlight.fetch_add(1) != 0) ++overlaps;
            // Stretches each delivery, so that a missing lock between the loops would show up as
            // an overlap.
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
        // Link i carries stream 10 + i, that is 10, 11 and 12, so a frame that reaches the wrong
        // collector can be recognised below.
        traffic.push_back(std::make_unique<TrafficSenders>(PeerName(i), 10 + i, 5000));
    }
    for (int i = 0; i < kLinks; ++i) EXPECT_TRUE(CollectorAt(i).WaitForTestFrames(300, 20s)) << i;

    // All closes at once, each from a thread of its own.
    std::vector<std::thread> closers;
    std::atomic<int> closed{0};
    // The index is captured by value because the loop changes it while the closers are starting.
    // Each close adds its return value, so three successful ones make 3.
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
        // ownClosed stays -1 until the close at call 40 has returned. Deliveries up to then must
        // see the interface open, and later ones are exempt.
        if (IsInterfaceOpen(&own) != 1 && ownClosed < 0) ++failures;
        AttachToInterface(&own, ConsumerAt(0));
        int32_t count = 0;
        InterfaceEntry* listed = GetListOfQAVRNDISDevices(&count);  // registry names: keep them
        if (count != 2) ++failures;
        std::free(listed);
        // Only this hook closes the other interface, at call 20, so the answer cannot go stale
        // before the send. The temporary frame lives until the end of the whole condition, which
        // keeps its pointer valid during the send.
        if (IsInterfaceOpen(&other) == 1 &&
            SendPacketsToPCAPDirectly(&other, TestFrame(99, call).data(), 60) != 1)
            ++failures;
        // The other loop may be waiting for the lock this delivery holds.
        if (call == 20) otherClosed = CloseInterfaceStartedWithCapturingBlocking(&other);
        // The loop cannot return before this consumer does, so a close that waited here for the
        // loop's end would wait for itself. It has to return 1 first and let the loop end
        // afterwards.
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

    // A bounded wait turns a deadlock into a reported failure.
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
        // The previous round deleted the veth pair, so from round 1 on it has to be made again
        // before the open.
        if (round > 0) {
            ASSERT_TRUE(links_->MakeBoard(0));
        }
        ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
        CaptureThread capture(entry);
        {
            // The inner scope destroys the senders before the loop's end is checked; until then
            // they write to a peer that vanishes under them.
            TrafficSenders traffic(PeerName(0), 5, 5000);
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
            ASSERT_TRUE(Namespace().DeleteLink(BoardName(0)));  // the peer goes with it
        }
        // Even rounds let the loop end by itself first. That must not close the interface, so the
        // close below still has something to close and returns 1.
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
    // The race is meant to hit a loop that is delivering, so a fresh delivery is required before
    // the racers start.
    ASSERT_TRUE(collector.WaitForMore(collector.Count())) << "the loop never delivered";

    // The racers spin on this flag, so that the time taken to create the threads does not spread
    // out their starts.
    std::atomic<bool> go{false};
    std::atomic<int> opened{0};
    std::vector<std::thread> racers;
    racers.emplace_back([&] {
        while (!go) std::this_thread::yield();
        EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
    });
    for (int opener = 0; opener < openers; ++opener) {
        // Between 0 and 39 microseconds, drawn here on the one calling thread because the
        // generator must not be used from several threads at once.
        const auto lag = std::chrono::microseconds(random() % 40);
        racers.emplace_back([&, lag] {
            while (!go) std::this_thread::yield();
            std::this_thread::sleep_for(lag);
            opened += OpenInterfaceToPCAP(&entry);
        });
    }
    go = true;
    for (auto& racer : racers) racer.join();
    // An open returns 1 both when it opens a handle and when it finds one open, so every opener
    // adds 1 whatever the order.
    EXPECT_EQ(opened, openers);
    ASSERT_TRUE(capture.Returned());
    // Either outcome is valid: if all opens ran before the close began, the interface is closed
    // now; an open that came after it left it open.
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
    // Taken before any round. The senders and the loop of a round are gone when RaceOneClose
    // returns, so the count must come back to exactly this.
    const size_t descriptorsBefore = testbed::OpenDescriptors();
    constexpr int kOpeners = 3;
    std::mt19937 random(20261222);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RaceOneClose(entry, PeerName(0), collector, kOpeners, random);
        // A failed ASSERT in RaceOneClose returns from that function only, so the test has to stop
        // itself here.
        if (HasFatalFailure()) return;
        ASSERT_EQ(testbed::OpenDescriptors(), descriptorsBefore) << "a handle was left open";
    }
}

void ExpectNoSendRacedAClose() {
    const pcap_handle_watch::Faults faults = pcap_handle_watch::TakeFaults();
    EXPECT_EQ(faults.closesDuringASend, 0) << "a close freed a handle a send was using";
    EXPECT_EQ(faults.sendsOnClosedHandles, 0) << "a send used a handle already closed";
}

// Who closes the interface while its sends are inside libpcap.
enum class Closer { NoLoopRuns, AnotherThreadWhileCapturing, TheInterfacesOwnConsumer };

struct CloserCase {
    Closer closer;
    const char* name;
};

// Two sends are held inside pcap_sendpacket at once (sends on one interface
// do not wait for each other) when the close begins; released once the close
// has marked the interface closed, both complete on the open handle, and the
// handle is freed only after them.
TEST_F(CaptureThreads, CloseWaitsForTheSendsInsideLibpcapAndLaterSendsReturn0) {
    SetUpLinks(1);
    if (!LinksReady()) return;
    const InterfaceEntry& entry = Entry(0);
    Collector& collector = CollectorAt(0);
    std::atomic<bool> closeInConsumer{false};
    std::atomic<int32_t> closedByConsumer{-1};
    // exchange(false) lets exactly one delivery take the request, so the interface is closed once
    // per arming although frames keep coming.
    collector.SetHook([&](const Delivery&) {
        if (closeInConsumer.exchange(false))
            closedByConsumer = CloseInterfaceStartedWithCapturingBlocking(&entry);
    });
    AttachToInterface(&entry, ConsumerAt(0));
    TrafficSenders traffic(PeerName(0), 6, 20000);
    const Frame frame = TestFrame(60, 0);
    const auto length = static_cast<int32_t>(frame.size());
    ExpectNoSendRacedAClose();

    const CloserCase cases[] = {
        {Closer::NoLoopRuns, "CloseInterfaceToPCAP, no loop running"},
        {Closer::AnotherThreadWhileCapturing, "closed from another thread while capturing"},
        {Closer::TheInterfacesOwnConsumer, "closed by the interface's own consumer"},
    };
    for (const CloserCase& c : cases) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
            std::optional<CaptureThread> capture;
            if (c.closer != Closer::NoLoopRuns) {
                capture.emplace(entry);
                ASSERT_TRUE(collector.WaitForMore(collector.Count())) << "the loop never delivered";
            }
            // The hold is in place before the senders start, so neither can slip through
            // pcap_sendpacket before the close begins.
            pcap_handle_watch::HoldSends();
            std::atomic<int32_t> sent[2] = {{-1}, {-1}};
            std::vector<std::thread> senders;
            for (auto& result : sent)
                senders.emplace_back(
                    [&] { result = SendPacketsToPCAPDirectly(&entry, frame.data(), length); });
            // Stored and checked only after the joins: an ASSERT returning from here would destroy
            // joinable threads, which terminates the process, and would leave the sends held.
            const bool bothInside = pcap_handle_watch::WaitForHeldSends(2);

            std::atomic<int32_t> closed{-1};
            std::thread closer;
            if (c.closer == Closer::NoLoopRuns)
                closer = std::thread([&] { closed = CloseInterfaceToPCAP(&entry); });
            else if (c.closer == Closer::AnotherThreadWhileCapturing)
                closer = std::thread(
                    [&] { closed = CloseInterfaceStartedWithCapturingBlocking(&entry); });
            else
                closeInConsumer = true;
            // The sends stay held until the interface reads as closed. Releasing them earlier
            // could let them finish before the close began, and nothing would have been waited
            // for.
            const bool closing = testbed::WaitUntil([&] { return IsInterfaceOpen(&entry) == 0; });
            pcap_handle_watch::ReleaseSends();
            for (auto& sender : senders) sender.join();
            if (closer.joinable()) closer.join();
            if (capture) {
                EXPECT_TRUE(capture->Returned());
            }

            EXPECT_TRUE(bothInside) << "sends on one interface waited for each other";
            ASSERT_TRUE(closing) << "the close never began";
            // The loop has returned by now, so the hook has stored its result. Putting back -1
            // keeps it from being taken for the next round's.
            if (c.closer == Closer::TheInterfacesOwnConsumer)
                closed = closedByConsumer.exchange(-1);
            EXPECT_EQ(closed, 1);
            EXPECT_EQ(sent[0], 1);
            EXPECT_EQ(sent[1], 1);
            EXPECT_EQ(SendPacketsToPCAPDirectly(&entry, frame.data(), length), 0);
            EXPECT_EQ(SendPacketsToPCAP(&entry, frame.data(), length, 0), 0);
            ExpectNoSendRacedAClose();
            // HasFailure stays true for the rest of the test, so after one failure each later
            // closer runs a single round.
            if (HasFailure()) break;  // on to the next closer
        }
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
                // Values 0 to 4 pick a call and 5 only pauses. Return values are ignored, since
                // any of them can be right depending on what the other threads just did.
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
    // Senders that keep a send inside libpcap most of the time, so that closes land on them.
    std::atomic<int> oddResults{0};
    const Frame frame = TestFrame(61, 0);
    const auto length = static_cast<int32_t>(frame.size());
    for (int sender = 0; sender < 2; ++sender)
        workers.emplace_back([&, sender] {
            std::mt19937 random(100 + sender);
            while (!stop) {
                const int32_t sent = sender == 0
                                         ? SendPacketsToPCAPDirectly(&entry, frame.data(), length)
                                         : SendPacketsToPCAP(&entry, frame.data(), length, 0);
                // 1 is a completed send and 0 one refused because the interface was closed; both
                // are expected here, anything else is not.
                if (sent != 0 && sent != 1) ++oddResults;
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
            }
        });
    std::this_thread::sleep_for(3s);
    stop = true;
    // Workers inside a loop need a close to come back.
    std::atomic<int> joined{0};
    // Joining on a thread of its own leaves this one free to go on closing, which a worker blocked
    // in a loop needs before it can be joined.
    std::thread joiner([&] {
        for (auto& worker : workers) worker.join();
        joined = 1;
    });
    const auto until = std::chrono::steady_clock::now() + 20s;
    // One close is not enough: a worker that read stop just before it was set may still open the
    // interface or enter a loop after that close.
    while (!joined && std::chrono::steady_clock::now() < until) {
        CloseInterfaceStartedWithCapturingBlocking(&entry);
        std::this_thread::sleep_for(10ms);
    }
    // Reported ahead of the join below, which blocks for as long as a worker hangs.
    EXPECT_EQ(joined, 1) << "a worker hangs";
    joiner.join();
    EXPECT_EQ(oddResults, 0);
    ExpectNoSendRacedAClose();
    // The last worker may have left the interface open or closed, so the result is not checked;
    // the state after it is.
    CloseInterfaceToPCAP(&entry);
    EXPECT_EQ(IsInterfaceOpen(&entry), 0);
    EXPECT_EQ(OpenInterfaceToPCAP(&entry), 1);
    EXPECT_EQ(CloseInterfaceToPCAP(&entry), 1);
}

}  // namespace
}  // namespace capturetest
