// SPDX-License-Identifier: BSD-3-Clause
// The capture loop on real veth links: what reaches the consumer, when, and
// in which shape; open and close on their own.
#include <malloc.h>

#include <set>
#include <stdexcept>

#include "capture_fixture.h"
#include "interface_registry.h"

namespace capturetest {
namespace {

std::vector<Frame> FramesOfStream(const std::vector<Frame>& frames, uint32_t stream) {
    std::vector<Frame> selected;
    for (const Frame& frame : frames)
        if (StreamOf(frame) == stream) selected.push_back(frame);
    return selected;
}

class CaptureLoop : public CaptureLinks {
protected:
    void SetUp() override { SetUpLinks(1); }

    // Writes the frames on the peer and waits until the collector holds them all.
    std::vector<Frame> SendAndCollect(Collector& collector, uint32_t stream,
                                      const std::vector<size_t>& payloadLengths) {
        std::vector<Frame> sent;
        for (uint32_t i = 0; i < payloadLengths.size(); ++i) {
            sent.push_back(TestFrame(stream, i, 14 + payloadLengths[i]));
            EXPECT_TRUE(Peer(0).Write(sent.back()));
        }
        EXPECT_TRUE(collector.WaitForStream(stream, sent.size())) << "stream " << stream;
        return sent;
    }
};

TEST_F(CaptureLoop, FramesReachTheAttachedConsumerByteExactEachInABlockOfItsOwn) {
    const InterfaceEntry& entry = Entry(0);
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    capbridge::InterfaceRecord* record = capbridge::FindInterfaceRecord(&entry);
    ASSERT_NE(record, nullptr);
    pcap_t* handle = record->pcapHandle;
    EXPECT_EQ(OpenInterfaceToPCAP(&entry), 1);  // already open: the one handle stays
    EXPECT_EQ(record->pcapHandle.load(), handle);
    EXPECT_EQ(IsInterfaceOpen(&entry), 1);

    Collector& first = CollectorAt(0);
    Collector& second = CollectorAt(1);
    auto capture = std::make_unique<CaptureThread>(entry);

    // No consumer yet: these are dropped. The wait outlasts the read timeout,
    // the longest libpcap keeps a frame before handing it to the loop.
    for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(Peer(0).Write(TestFrame(1, i)));
    std::this_thread::sleep_for(2500ms);

    AttachToInterface(&entry, ConsumerAt(0));
    const std::vector<Frame> sent =
        SendAndCollect(first, 2, {46, 0, 1, 100, 499, 1000, 1486, 1500});
    EXPECT_EQ(FramesOfStream(first.TestFrames(), 1).size(), 0u);
    EXPECT_EQ(FramesOfStream(first.TestFrames(), 2), sent);

    std::set<uint8_t*> blocks;
    for (const Delivery& delivery : first.Deliveries()) {
        EXPECT_EQ(delivery.reserved, 0);
        EXPECT_EQ(delivery.length, delivery.bytes.size());
        EXPECT_GE(malloc_usable_size(delivery.block), delivery.length);
        EXPECT_TRUE(blocks.insert(delivery.block).second) << "a block was handed out twice";
    }

    // A consumer attached while the loop runs takes over the later frames.
    AttachToInterface(&entry, ConsumerAt(1));
    const std::vector<Frame> later = SendAndCollect(second, 3, {60, 61, 62});
    EXPECT_EQ(FramesOfStream(second.TestFrames(), 3), later);
    EXPECT_EQ(FramesOfStream(first.TestFrames(), 3).size(), 0u);

    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
    EXPECT_TRUE(capture->Returned());
    capture.reset();
    EXPECT_EQ(IsInterfaceOpen(&entry), 0);

    // Reopened, the interface keeps its consumer.
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    capture = std::make_unique<CaptureThread>(entry);
    const std::vector<Frame> reopened = SendAndCollect(second, 4, {46, 47});
    EXPECT_EQ(FramesOfStream(second.TestFrames(), 4), reopened);
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
    EXPECT_TRUE(capture->Returned());
}

TEST_F(CaptureLoop, FramesLongerThanTheLengthArgumentArriveCutTo65535Bytes) {
    for (const std::string& device : {BoardName(0), PeerName(0)})
        ASSERT_TRUE(testbed::TestNamespace::Run(std::string("ip link set ") + device + " mtu 65535"));
    const InterfaceEntry& entry = Entry(0);
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    AttachToInterface(&entry, ConsumerAt(0));
    CaptureThread capture(entry);
    Collector& collector = CollectorAt(0);
    ASSERT_TRUE(WaitUntilCapturing(0, collector));

    // 65,536 captured bytes do not fit the 16-bit length; neither do frames
    // longer than the snapshot length, which libpcap cuts to 65,536.
    const std::vector<size_t> frameLengths = {65534, 65535, 65536, 65549};
    std::vector<Frame> sent;
    for (uint32_t i = 0; i < frameLengths.size(); ++i) {
        sent.push_back(TestFrame(7, i, frameLengths[i]));
        ASSERT_TRUE(Peer(0).Write(sent.back())) << frameLengths[i];
    }
    ASSERT_TRUE(collector.WaitForStream(7, sent.size()));

    std::vector<Delivery> large;
    for (const Delivery& delivery : collector.Deliveries())
        if (IsTestFrame(delivery.bytes) && StreamOf(delivery.bytes) == 7) large.push_back(delivery);
    ASSERT_EQ(large.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const size_t expected = std::min<size_t>(sent[i].size(), 65535);
        EXPECT_EQ(large[i].length, expected) << frameLengths[i];
        EXPECT_GE(malloc_usable_size(large[i].block), expected);
        EXPECT_TRUE(std::equal(large[i].bytes.begin(), large[i].bytes.end(), sent[i].begin()));
    }
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
    EXPECT_TRUE(capture.Returned());
}

TEST_F(CaptureLoop, ClosedAndUnknownInterfacesRefuseEveryCall) {
    const InterfaceEntry& entry = Entry(0);
    const InterfaceEntry unknown{Entry(0).name, 999};
    AttachToInterface(&unknown, ConsumerAt(0));  // nothing to attach to; must not crash
    for (const InterfaceEntry* e : {&entry, &unknown, static_cast<const InterfaceEntry*>(nullptr)}) {
        EXPECT_EQ(IsInterfaceOpen(e), 0);
        EXPECT_EQ(CloseInterfaceToPCAP(e), 0);
        EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(e), 0);
        StartPacketCapturingBlocking(e);  // returns at once
    }
    EXPECT_EQ(OpenInterfaceToPCAP(&unknown), 0);

    AttachToInterface(&entry, ConsumerAt(0));
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    EXPECT_EQ(CloseInterfaceToPCAP(&entry), 1);
    EXPECT_EQ(IsInterfaceOpen(&entry), 0);
    EXPECT_EQ(CloseInterfaceToPCAP(&entry), 0);
    StartPacketCapturingBlocking(&entry);  // closed again: returns at once
    EXPECT_EQ(CollectorAt(0).Count(), 0u);

    // A device that has left the system cannot be opened; libpcap says why.
    ASSERT_TRUE(Namespace().DeleteLink(BoardName(0)));
    EXPECT_EQ(OpenInterfaceToPCAP(&entry), 0);
    EXPECT_EQ(IsInterfaceOpen(&entry), 0);
    capbridge::InterfaceRecord* record = capbridge::FindInterfaceRecord(&entry);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->errorText[0], '\0');
}

TEST_F(CaptureLoop, CloseWithoutCaptureLoopAlsoServesARunningLoop) {
    // The plain close is meant for an idle interface; called under a running
    // loop it must still wait for the loop instead of freeing its handle.
    const InterfaceEntry& entry = Entry(0);
    AttachToInterface(&entry, ConsumerAt(0));
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    CaptureThread capture(entry);
    ASSERT_TRUE(WaitUntilCapturing(0, CollectorAt(0)));
    EXPECT_EQ(CloseInterfaceToPCAP(&entry), 1);
    EXPECT_TRUE(capture.Returned());
    EXPECT_EQ(IsInterfaceOpen(&entry), 0);
}

TEST_F(CaptureLoop, OneLoopPerInterface) {
    const InterfaceEntry& entry = Entry(0);
    AttachToInterface(&entry, ConsumerAt(0));
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    CaptureThread first(entry);
    ASSERT_TRUE(WaitUntilCapturing(0, CollectorAt(0)));
    CaptureThread second(entry);  // a second loop on the same handle is refused
    EXPECT_TRUE(second.Returned());
    EXPECT_FALSE(first.Returned(0ms));
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
    EXPECT_TRUE(first.Returned());
}

TEST_F(CaptureLoop, AConsumerThatThrowsNeitherEndsTheLoopNorReachesLibpcap) {
    // A C++ host's consumer may throw; libpcap's C frames must never see it.
    const InterfaceEntry& entry = Entry(0);
    Collector& collector = CollectorAt(0);
    collector.SetHook([](const Delivery&) { throw std::runtime_error("the host's own failure"); });
    AttachToInterface(&entry, ConsumerAt(0));
    ASSERT_EQ(OpenInterfaceToPCAP(&entry), 1);
    CaptureThread capture(entry);
    const std::vector<Frame> sent = SendAndCollect(collector, 5, {46, 47, 48});
    EXPECT_EQ(FramesOfStream(collector.TestFrames(), 5), sent);
    EXPECT_FALSE(capture.Returned(0ms));
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry), 1);
    EXPECT_TRUE(capture.Returned());
    collector.SetHook(nullptr);
}

}  // namespace
}  // namespace capturetest
