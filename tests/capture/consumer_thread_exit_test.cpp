// SPDX-License-Identifier: BSD-3-Clause
// A consumer that ends the capturing thread in the middle of a delivery,
// through libcapbridge.so as a C host loads it: the thread ends instead of
// the process, and the library stays usable. The lock the delivery held is
// free (another interface's loop keeps delivering, discovery answers), the
// interface closes, opens and captures again, no handle is left behind, and
// the library tears down.
#include <cstdlib>

#include "capture_fixture.h"
#include "open_descriptors.h"
#include "thread_exit_host.h"

namespace capturetest {
namespace {

class ConsumerEndsItsThread : public CaptureLinks {};

struct EndCase {
    bool closeFirst;
    const char* name;
};

TEST_F(ConsumerEndsItsThread, TheThreadEndsAndTheLibraryStaysUsable) {
    SetUpLinks(2);
    if (!LinksReady()) return;
    const InterfaceEntry& board = Entry(0);
    const InterfaceEntry& other = Entry(1);
    testbed::SenderPlan plan;
    plan.peers = {PeerName(0), PeerName(1)};
    plan.framesPerSecond = 20000;
    TrafficSenders traffic(plan);
    AttachToInterface(&other, ConsumerAt(1));
    ASSERT_EQ(OpenInterfaceToPCAP(&other), 1);
    CaptureThread otherCapture(other);
    ASSERT_TRUE(CollectorAt(1).WaitForMore(0)) << "the other interface never delivered";
    const size_t descriptors = testbed::OpenDescriptors();

    const EndCase cases[] = {
        {false, "the consumer ends its thread"},
        {true, "the consumer closes its interface, then ends its thread"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OpenInterfaceToPCAP(&board), 1);
        ASSERT_EQ(CaptureUntilTheConsumerEndsTheThread(&board, c.closeFirst), 1);

        EXPECT_TRUE(CollectorAt(1).WaitForMore(CollectorAt(1).Count())) << "the other loop stopped";
        int32_t count = 0;
        std::free(GetListOfQAVRNDISDevices(&count));  // the names are the library's by now
        EXPECT_EQ(count, 2);
        // Like a loop that failed, the loop left the interface open; its own close stands.
        EXPECT_EQ(IsInterfaceOpen(&board), c.closeFirst ? 0 : 1);
        if (!c.closeFirst) {
            EXPECT_EQ(CloseInterfaceToPCAP(&board), 1);
        }

        ASSERT_EQ(OpenInterfaceToPCAP(&board), 1);
        AttachToInterface(&board, ConsumerAt(0));
        {
            CaptureThread capture(board);
            EXPECT_TRUE(CollectorAt(0).WaitForMore(CollectorAt(0).Count()))
                << "no capture after it";
            EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&board), 1);
            EXPECT_TRUE(capture.Returned());
        }
        EXPECT_EQ(testbed::OpenDescriptors(), descriptors) << "a handle was left open";
    }
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&other), 1);
    EXPECT_TRUE(otherCapture.Returned());
    links_.reset();  // closes what is left and calls DestroyPCAPAccess
}

}  // namespace
}  // namespace capturetest
