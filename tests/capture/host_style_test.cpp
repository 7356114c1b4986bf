// SPDX-License-Identifier: BSD-3-Clause
// The whole road through libcapbridge.so as a host uses it: only the public
// header, the shared library, and a capture loop on a thread of the host's.
#include "capture_fixture.h"
#include "frame_vectors.h"
#include "wait.h"

namespace capturetest {
namespace {

class SharedLibrary : public CaptureLinks {
protected:
    void SetUp() override { SetUpLinks(2); }
};

TEST_F(SharedLibrary, CapturesSendsAndClosesFromAnotherThread) {
    const InterfaceEntry& board = Entry(0);
    ASSERT_EQ(OpenInterfaceToPCAP(&board), 1);
    AttachToInterface(&board, ConsumerAt(0));
    CaptureThread capture(board);
    ASSERT_TRUE(WaitUntilCapturing(0, CollectorAt(0)));

    const Frame frame = TestFrame(42, 1, 14 + 200);
    ASSERT_TRUE(Peer(0).Write(frame));
    auto delivered = [&] {
        for (const Frame& f : CollectorAt(0).TestFrames())
            if (f == frame) return true;
        return false;
    };
    EXPECT_TRUE(testbed::WaitUntil(delivered, 5s, 10ms));

    const Bytes digits = Text("123456789");
    ASSERT_EQ(SendPacketsToPCAP(&board, digits.data(), int32_t(digits.size()), 0), 1);
    std::optional<Frame> sent;
    while ((sent = Peer(0).Read()) && !(sent->size() >= 14 && (*sent)[12] == 0x80)) {
    }
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, Concat({kHeader802154, digits, BytesFromHex("8921")}));

    // The other board is open but idle; the capturing one is closed from here.
    ASSERT_EQ(OpenInterfaceToPCAP(&Entry(1)), 1);
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&board), 1);
    EXPECT_TRUE(capture.Returned());
    EXPECT_EQ(IsInterfaceOpen(&board), 0);
    EXPECT_EQ(IsInterfaceOpen(&Entry(1)), 1);
    EXPECT_EQ(CloseInterfaceToPCAP(&Entry(1)), 1);
}

}  // namespace
}  // namespace capturetest
