// SPDX-License-Identifier: BSD-3-Clause
// Links that fail under the library: an interface brought down while it
// captures and while the host sends on it, and deleted while it does both.
// Nothing crashes or hangs, the library reports the failure plainly, what it
// delivered is intact and in order, and every frame it reported sent reached
// the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "live_links.h"
#include "capture_thread.h"
#include "interface_registry.h"
#include "traffic_senders.h"
#include "library_sender.h"
#include "link_stats.h"
#include "peer_recorder.h"
#include "stream_ledger.h"
#include "wait.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using namespace testbed;

constexpr uint32_t kPeerStream = 0;     // written by the peer, captured by the library
constexpr uint32_t kLibraryStream = 7;  // sent by the library, seen by the peer

bool WaitForDeliveries(uint32_t stream, uint64_t count, std::chrono::milliseconds deadline = 10s) {
    return WaitUntil([&] { return StreamLedger::Instance().Stream(stream).delivered >= count; }, deadline);
}

void ExpectIntactAndInOrder(uint32_t stream) {
    const StreamCounts counts = StreamLedger::Instance().Stream(stream);
    EXPECT_EQ(counts.repeated, 0u) << "stream " << stream;
    EXPECT_EQ(counts.corrupted, 0u) << "stream " << stream;
}

// Every frame that arrived was reported sent, once and in order; and every
// one reported sent arrived, but for those the kernel dropped and counted
// after the send had succeeded: a device just brought up or going down takes
// frames into a queue that discards them until its carrier is on.
void ExpectReportedSendsOnTheWire(const std::vector<int32_t>& results,
                                  const std::vector<uint32_t>& arrived, uint64_t kernelDrops) {
    EXPECT_TRUE(std::is_sorted(arrived.begin(), arrived.end()));
    EXPECT_EQ(std::adjacent_find(arrived.begin(), arrived.end()), arrived.end());
    for (uint32_t sequence : arrived) {
        ASSERT_LT(sequence, results.size());
        EXPECT_EQ(results[sequence], 1) << sequence << " arrived but was reported refused";
    }
    const auto reported = static_cast<uint64_t>(std::count(results.begin(), results.end(), 1));
    EXPECT_EQ(reported, arrived.size() + kernelDrops);
}

class LinkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        links_ = std::make_unique<LiveLinks>(1);
        if (!links_->available()) GTEST_SKIP() << links_->error();
        ASSERT_TRUE(links_->ok()) << links_->error();
        StreamLedger::Instance().Reset();
        ASSERT_TRUE(links_->OpenBoards(&StreamLedger::Consume));
    }
    void TearDown() override {
        links_.reset();
        StreamLedger::Instance().Reset();
    }
    const InterfaceEntry& Entry() const { return links_->Board(0); }
    bool SetUp(bool up) { return links_->Namespace().SetLinkUp(BoardName(0), up); }

    std::unique_ptr<LiveLinks> links_;
};

TEST_F(LinkFaults, BroughtDownWhileCapturingAndSending) {
    PeerRecorder wire(PeerName(0));
    ASSERT_TRUE(wire.ok());
    SenderPlan plan;
    plan.peers = {PeerName(0)};
    plan.framesPerSecond = 5000;
    auto capture = std::make_unique<CaptureThread>(Entry());
    const uint64_t dropsBefore = TransmitDropsOf(BoardName(0));
    {
        TrafficSenders peer(plan);
        LibrarySender sender(Entry(), kLibraryStream);
        ASSERT_TRUE(WaitForDeliveries(kPeerStream, 200));
        ASSERT_TRUE(sender.WaitForMoreSent(50));

        ASSERT_TRUE(SetUp(false));
        EXPECT_TRUE(sender.WaitForMoreRefused(50)) << "sends on a down interface must fail";
        // libpcap 1.10 keeps waiting on a device that is down; should a
        // release end the loop instead, the interface has to stay open.
        EXPECT_EQ(IsInterfaceOpen(&Entry()), 1);

        ASSERT_TRUE(SetUp(true));
        EXPECT_TRUE(sender.WaitForMoreSent(50)) << "sends work again once it is up";
        // The same handle captures again, in the loop that waited or in a new one.
        const uint64_t before = StreamLedger::Instance().Stream(kPeerStream).delivered;
        if (capture->Returned(0ms)) capture = std::make_unique<CaptureThread>(Entry());
        EXPECT_TRUE(WaitForDeliveries(kPeerStream, before + 200));
        sender.Stop();
        peer.Stop();
        wire.StopWhenQuiet();
        ExpectReportedSendsOnTheWire(sender.Results(), wire.Sequences(kLibraryStream),
                                     TransmitDropsOf(BoardName(0)) - dropsBefore);
    }
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&Entry()), 1);
    EXPECT_TRUE(capture->Returned());
    ExpectIntactAndInOrder(kPeerStream);
    ExpectIntactAndInOrder(kLibraryStream);  // libpcap sees the library's own frames leave
    EXPECT_EQ(StreamLedger::Instance().Totals().overlaps, 0u);
}

TEST_F(LinkFaults, DeletedWhileCapturingAndSendingThenPluggedInAgain) {
    constexpr uint32_t kAfterReplug = 1;
    SenderPlan plan;
    plan.peers = {PeerName(0)};
    plan.framesPerSecond = 5000;
    auto wire = std::make_unique<PeerRecorder>(PeerName(0));
    ASSERT_TRUE(wire->ok());
    auto capture = std::make_unique<CaptureThread>(Entry());
    std::vector<int32_t> resultsBefore;
    std::vector<uint32_t> arrivedBefore;
    {
        TrafficSenders peer(plan);
        LibrarySender sender(Entry(), kLibraryStream);
        ASSERT_TRUE(WaitForDeliveries(kPeerStream, 200));
        ASSERT_TRUE(sender.WaitForMoreSent(50));

        // The pair goes, far end and all, as a board that is pulled out.
        ASSERT_TRUE(links_->Namespace().DeleteLink(BoardName(0)));
        EXPECT_TRUE(sender.WaitForMoreRefused(50));
        EXPECT_TRUE(capture->Returned()) << "the loop must end when its device is gone";
        EXPECT_EQ(IsInterfaceOpen(&Entry()), 1) << "a loop that failed leaves the interface open";
        // The host stops sending before it closes the interface.
        sender.Stop();
        resultsBefore = sender.Results();
        arrivedBefore = wire->Sequences(kLibraryStream);  // before the far end vanished
        wire.reset();
    }
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&Entry()), 1);
    EXPECT_EQ(IsInterfaceOpen(&Entry()), 0);
    EXPECT_EQ(OpenInterfaceToPCAP(&Entry()), 0) << "no device to open";
    EXPECT_NE(capbridge::FindInterfaceRecord(&Entry())->errorText[0], '\0');

    // Plugged in again: the same record, the same ID, and everything works.
    ASSERT_TRUE(links_->MakeBoard(0));
    int32_t count = 0;
    InterfaceEntry* listed = GetListOfQAVRNDISDevices(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(listed[0].id, Entry().id);
    EXPECT_EQ(listed[0].name, capbridge::FindInterfaceRecord(&Entry())->name) << "known device";
    std::free(listed);
    wire = std::make_unique<PeerRecorder>(PeerName(0));
    ASSERT_TRUE(wire->ok());
    ASSERT_EQ(OpenInterfaceToPCAP(&Entry()), 1);
    capture = std::make_unique<CaptureThread>(Entry());
    plan.firstStream = kAfterReplug;
    std::vector<int32_t> resultsAfter;
    {
        TrafficSenders peer(plan);
        LibrarySender sender(Entry(), kLibraryStream + 1);
        EXPECT_TRUE(WaitForDeliveries(kAfterReplug, 200));
        EXPECT_TRUE(sender.WaitForMoreSent(50));
        sender.Stop();
        resultsAfter = sender.Results();
    }
    wire->StopWhenQuiet();
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&Entry()), 1);
    EXPECT_TRUE(capture->Returned());

    // Frames in flight when the pair vanished went with it, but nothing
    // arrived that the library refused, nor twice. After the replug every
    // send reported sent reached the new far end, as far as the new device's
    // own count of drops tells.
    EXPECT_TRUE(std::is_sorted(arrivedBefore.begin(), arrivedBefore.end()));
    EXPECT_EQ(std::adjacent_find(arrivedBefore.begin(), arrivedBefore.end()), arrivedBefore.end());
    for (uint32_t sequence : arrivedBefore) {
        ASSERT_LT(sequence, resultsBefore.size());
        EXPECT_EQ(resultsBefore[sequence], 1) << sequence;
    }
    ExpectReportedSendsOnTheWire(resultsAfter, wire->Sequences(kLibraryStream + 1),
                                 TransmitDropsOf(BoardName(0)));
    ExpectIntactAndInOrder(kPeerStream);
    ExpectIntactAndInOrder(kAfterReplug);
    ExpectIntactAndInOrder(kLibraryStream);
    ExpectIntactAndInOrder(kLibraryStream + 1);
}

}  // namespace
}  // namespace reliability
