// SPDX-License-Identifier: BSD-3-Clause
// A consumer that ends the capturing thread in the middle of a delivery,
// through libcapbridge.so as a C host loads it: the thread ends instead of
// the process, and the library stays usable. The lock the delivery held is
// free (another interface's loop keeps delivering, discovery answers), the
// interface closes, opens and captures again, no handle is left behind, and
// the library tears down. A C++ host's own frames on that thread are unwound
// only when it declares the exports without noexcept.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// A C++ host's frame that called StartPacketCapturingBlocking is unwound by
// the ending thread only when the header's declarations are not noexcept:
// with them, the compiler leaves the call out of the frame's unwinding, and
// the process ends in std::terminate (GCC) or the frame's destructors are
// skipped (Clang). The host runs as a program of its own, in this namespace,
// with frames arriving on the board.
struct CppHostCase {
    const char* program;
    const char* name;
    bool (*ended)(int status);
    const char* says;
};

bool UnwoundAndExited(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

bool TerminatedOrSkipped(int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 3);
}

TEST_F(ConsumerEndsItsThread, ACppHostsFrameIsUnwoundOnlyWithoutNoexcept) {
    SetUpLinks(1);
    if (!LinksReady()) return;
    testbed::SenderPlan plan;
    plan.peers = {PeerName(0)};
    plan.framesPerSecond = 2000;
    TrafficSenders traffic(plan);

    const CppHostCase cases[] = {
        {CPP_HOST_UNWOUND, "CAPBRIDGE_NO_NOEXCEPT", UnwoundAndExited,
         "the thread ended inside the consumer, the host's frame was unwound, the interface closed"},
        {CPP_HOST_NOEXCEPT, "the header's noexcept declarations", TerminatedOrSkipped,
         "terminate called|the host's frame was skipped"},
    };
    for (const CppHostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The forked child enters no library call: it only starts the host.
        EXPECT_EXIT(execl(c.program, c.program, static_cast<char*>(nullptr)), c.ended, c.says);
    }
}

}  // namespace
}  // namespace capturetest
