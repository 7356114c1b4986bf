// SPDX-License-Identifier: BSD-3-Clause
// What the three sends put on a real veth link, read back on its peer.
#include <functional>
#include <random>

#include "capture_fixture.h"
#include "frame_vectors.h"
#include "icmpv6_reference.h"
#include "reference_fcs.h"

namespace capturetest {
namespace {

// The content depends only on the seed, so a failing case repeats with the same bytes on the next
// run.
Bytes RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

class Injection : public CaptureLinks {
protected:
    void SetUp() override {
        SetUpLinks(1);
        // SetUpLinks comes back here even after a skip or a failed assertion, and Entry(0) would
        // then throw on an empty list.
        if (!LinksReady()) return;
        ASSERT_EQ(OpenInterfaceToPCAP(&Entry(0)), 1);
    }

    // Runs the send, then a marker frame behind it, and gives back what reached
    // the peer before the marker: the send's frames, if any.
    std::vector<Frame> OnTheWire(const std::function<void()>& send) {
        // The counter makes this marker differ from earlier ones, so one left unread by a previous
        // call is reported as a frame instead of ending the read too early.
        const Frame marker = TestFrame(0x4D41524B, ++markers_);
        send();
        // The marker leaves through the same interface after the send under test, so reading up to
        // it shows that nothing was sent without waiting for a timeout.
        EXPECT_EQ(SendPacketsToPCAPDirectly(&Entry(0), marker.data(), int32_t(marker.size())), 1);
        std::vector<Frame> frames;
        while (auto frame = Peer(0).Read()) {
            if (*frame == marker) return frames;
            frames.push_back(*frame);
        }
        ADD_FAILURE() << "the marker frame never arrived";
        return frames;
    }

    uint32_t markers_ = 0;
};

enum class Call { Wrapped, NoCrc, Directly };

int32_t Invoke(Call call, const InterfaceEntry* entry, const uint8_t* bytes, int32_t length,
               int32_t type) {
    switch (call) {
        case Call::Wrapped: return SendPacketsToPCAP(entry, bytes, length, type);
        case Call::NoCrc: return SendPacketsToPCAPNoCRCCalcualtion(entry, bytes, length, type);
        // This call has no type parameter, so the type given to Invoke has no effect here.
        case Call::Directly: return SendPacketsToPCAPDirectly(entry, bytes, length);
    }
    // Differs from the 0 and 1 the tests expect, so it cannot pass for a result of the library.
    return -1;
}

TEST_F(Injection, EachSendPutsExactlyItsFrameOnTheWireAndLeavesTheCallersBytesAlone) {
    const Bytes digits = Text("123456789");
    const Bytes radio = RandomBytes(127, 11);
    const Bytes fff1 = testbed::MakeEthernetFrame(0xFFF1, RandomBytes(40, 12));
    auto fcsOf = [](const Bytes& bytes) {
        const uint16_t fcs = testbed::ReferenceFcs(bytes);
        // Low byte first, the order in which the FCS follows the packet on the wire: 0x2189
        // becomes 89 21.
        return Bytes{uint8_t(fcs), uint8_t(fcs >> 8)};
    };
    // 0x1234 in place of the kernel's 0x9c37: the send without checks must carry it through, where
    // a recomputation would change it.
    Bytes wrongChecksum = kKernelEchoRequest;
    wrongChecksum[42] = 0x12;
    wrongChecksum[43] = 0x34;

    struct Case {
        const char* name;
        Call call;
        Bytes packet;
        int32_t type;
        int32_t result;
        std::vector<Bytes> frames;
    };
    // The result and the frames are checked apart because they do not go together: an unknown type
    // 2 returns 1 although nothing is sent, while an IPv6 packet of 43 bytes, one short of the end
    // of its checksum field, returns 0.
    const std::vector<Case> cases = {
        {"empty 802.15.4 frame", Call::Wrapped, {}, 0, 1, {Concat({kHeader802154, BytesFromHex("0000")})}},
        {"check value behind the digits", Call::Wrapped, digits, 0, 1,
         {Concat({kHeader802154, digits, BytesFromHex("8921")})}},
        {"127-byte radio frame", Call::Wrapped, radio, 0, 1,
         {Concat({kHeader802154, radio, fcsOf(radio)})}},
        {"kernel's echo request, checksum zeroed", Call::Wrapped, WithoutChecksum(kKernelEchoRequest),
         1, 1, {Concat({kHeaderIpv6, kKernelEchoRequest})}},
        {"kernel's echo reply, checksum zeroed", Call::Wrapped, WithoutChecksum(kKernelEchoReply), 1,
         1, {Concat({kHeaderIpv6, kKernelEchoReply})}},
        {"checksum already in place", Call::Wrapped, kKernelEchoReply, 1, 1,
         {Concat({kHeaderIpv6, WithoutChecksum(kKernelEchoReply)})}},
        {"type 2 sends nothing", Call::Wrapped, digits, 2, 1, {}},
        {"IPv6 too short for its checksum", Call::Wrapped, Bytes(43, 0x60), 1, 0, {}},
        {"no FCS: sent as built", Call::NoCrc, digits, 0, 1, {Concat({kHeader802154, digits})}},
        {"no checksum: packet untouched", Call::NoCrc, wrongChecksum, 1, 1,
         {Concat({kHeaderIpv6, wrongChecksum})}},
        {"no checks, type 2 sends nothing", Call::NoCrc, digits, 2, 1, {}},
        {"a complete 0xFFF1 frame", Call::Directly, fff1, 0, 1, {fff1}},
    };
    for (const Case& c : cases) {
        const Bytes before = c.packet;
        // Starts at a value no case expects, so a send that did not run cannot look like a success
        // or a refusal.
        int32_t result = -1;
        const std::vector<Frame> wire = OnTheWire([&] {
            result = Invoke(c.call, &Entry(0), c.packet.empty() ? nullptr : c.packet.data(),
                            int32_t(c.packet.size()), c.type);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(wire, c.frames) << c.name;
        EXPECT_EQ(c.packet, before) << c.name << ": the caller's buffer changed";
    }
}

TEST_F(Injection, LengthsThatWouldReadPastTheCallersBufferSendNothing) {
    const Bytes packet(64, 0x60);
    struct Case {
        const char* name;
        Call call;
        const uint8_t* bytes;
        int32_t length;
        int32_t type;
    };
    // Null comes with a positive length here; null with length 0 is a valid empty packet for the
    // wrapped send. These refusals return 0, unlike the unknown type, which returns 1.
    const Case cases[] = {
        {"negative length", Call::Wrapped, packet.data(), -1, 0},
        {"negative length, IPv6", Call::Wrapped, packet.data(), -100, 1},
        {"no bytes for a length", Call::Wrapped, nullptr, 20, 0},
        {"negative length without checks", Call::NoCrc, packet.data(), -1, 1},
        {"no bytes for a length without checks", Call::NoCrc, nullptr, 20, 0},
        {"negative length, complete frame", Call::Directly, packet.data(), -1, 0},
        {"no bytes for a length, complete frame", Call::Directly, nullptr, 60, 0},
    };
    for (const Case& c : cases) {
        int32_t result = -1;
        EXPECT_TRUE(OnTheWire([&] { result = Invoke(c.call, &Entry(0), c.bytes, c.length, c.type); })
                        .empty())
            << c.name;
        EXPECT_EQ(result, 0) << c.name;
    }
}

TEST_F(Injection, RandomIcmpv6MessagesLeaveWithChecksumsAReceiverAccepts) {
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        // From 8 bytes, the size of an echo header, to 307, so odd lengths occur and some need the
        // high length byte: 300 is stored as 01 2C.
        const size_t messageLength = 8 + random() % 300;
        Bytes packet = RandomBytes(40 + messageLength, round);
        packet[0] = 0x60;
        packet[4] = uint8_t(messageLength >> 8);
        packet[5] = uint8_t(messageLength);
        // 58 is the next-header number of ICMPv6. The receiver's check copies this byte into its
        // pseudo-header, so both sides have to use the same one.
        packet[6] = 58;
        packet[40] = 128;  // echo request
        packet[41] = 0;
        packet[42] = packet[43] = 0;
        const std::vector<Frame> wire = OnTheWire([&] {
            EXPECT_EQ(SendPacketsToPCAP(&Entry(0), packet.data(), int32_t(packet.size()), 1), 1);
        });
        ASSERT_EQ(wire.size(), 1u);
        // Only the 14-byte Ethernet header is added; the checksum sits inside the packet, and no
        // FCS follows an IPv6 packet.
        ASSERT_EQ(wire[0].size(), packet.size() + 14);
        EXPECT_TRUE(ReceiverAcceptsIcmpv6(wire[0].data() + 14, packet.size())) << round;
    }
}

TEST_F(Injection, ClosedAndUnknownInterfacesSendNothing) {
    const Bytes packet = WithoutChecksum(kKernelEchoRequest);
    const InterfaceEntry unknown{Entry(0).name, 4711};
    ASSERT_EQ(CloseInterfaceToPCAP(&Entry(0)), 1);
    std::vector<int32_t> results;
    // Three entries, three calls and three types make 27 sends. Type 2 is among them because it
    // returns 1 on an open interface, while here the missing interface has to decide and give 0.
    for (const InterfaceEntry* entry : {&Entry(0), &unknown, static_cast<const InterfaceEntry*>(nullptr)})
        for (Call call : {Call::Wrapped, Call::NoCrc, Call::Directly})
            for (int32_t type : {0, 1, 2})
                results.push_back(Invoke(call, entry, packet.data(), int32_t(packet.size()), type));
    EXPECT_EQ(results, std::vector<int32_t>(results.size(), 0));
    ASSERT_EQ(OpenInterfaceToPCAP(&Entry(0)), 1);  // to send the marker
    // The send is empty on purpose: a frame that had slipped out during the 27 calls would be
    // waiting on the peer ahead of the marker and end up in the list.
    EXPECT_TRUE(OnTheWire([] {}).empty());
}

TEST_F(Injection, SendsWhileTheLoopCapturesTheSameInterface) {
    // Sender and loop share the handle; neither disturbs the other.
    AttachToInterface(&Entry(0), ConsumerAt(0));
    CaptureThread capture(Entry(0));
    ASSERT_TRUE(WaitUntilCapturing(0, CollectorAt(0)));
    const Bytes digits = Text("123456789");
    const std::vector<Frame> wire =
        OnTheWire([&] { EXPECT_EQ(SendPacketsToPCAP(&Entry(0), digits.data(), 9, 0), 1); });
    EXPECT_EQ(wire, std::vector<Frame>{Concat({kHeader802154, digits, BytesFromHex("8921")})});
    // Stream 8 sets this frame apart from the start-up probes, which the collector already holds
    // and which would satisfy a wait for just one test frame.
    ASSERT_TRUE(Peer(0).Write(TestFrame(8, 0)));
    EXPECT_TRUE(CollectorAt(0).WaitForStream(8, 1));
    // Closing makes the blocked loop return, so the thread's destructor finds it finished and can
    // join at once.
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&Entry(0)), 1);
    EXPECT_TRUE(capture.Returned());
}

}  // namespace
}  // namespace capturetest
