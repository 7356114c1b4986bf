// SPDX-License-Identifier: BSD-3-Clause
// CloseInterfaceStartedWithCapturingBlocking from another thread at each
// point of a capture loop's life: before it starts, as it starts, while it
// waits for frames, while the consumer runs, between deliveries at full rate,
// and from inside another interface's delivery (a thread that holds the
// registry lock the loop may be waiting for). Every time the close returns 1,
// the capturing thread comes back, the interface is closed, nothing of it is
// delivered after the close has returned, and it opens and captures again.
// (After a loop that failed on its own, see the link fault tests.)
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <memory>
#include <random>
#include <thread>

#include "live_links.h"
#include "capture_thread.h"
#include "traffic_senders.h"
#include "stream_ledger.h"
#include "wait.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using namespace testbed;

enum class Point { BeforeStart, AsItStarts, WhileWaiting, InsideDelivery, BetweenDeliveries, FromOtherDelivery };

// Rounds are few where each waits for a first delivery, which libpcap may
// hold back for up to its read timeout.
struct PointCase {
    Point point;
    const char* name;
    int rounds;
};

const PointCase kPoints[] = {
    {Point::BeforeStart, "BeforeTheLoopStarts", 5},
    {Point::AsItStarts, "AsTheLoopStarts", 40},
    {Point::WhileWaiting, "WhileTheLoopWaitsForFrames", 3},
    {Point::InsideDelivery, "WhileTheConsumerRuns", 6},
    {Point::BetweenDeliveries, "BetweenDeliveriesAtFullRate", 20},
    {Point::FromOtherDelivery, "FromInsideAnotherInterfacesDelivery", 6},
};

void PrintTo(const PointCase& c, std::ostream* out) { *out << c.name; }

uint64_t Delivered(uint32_t stream) { return StreamLedger::Instance().Stream(stream).delivered; }

constexpr uint32_t kTarget = 0;  // the interface being closed, and its stream
constexpr uint32_t kOther = 1;
constexpr uint32_t kProbe = 2;   // single frames on the target's link

// Everything the target delivered: the senders' stream and the probes.
uint64_t DeliveredByTarget() { return Delivered(kTarget) + Delivered(kProbe); }

class ClosePoints : public ::testing::TestWithParam<PointCase> {
protected:
    void SetUp() override {
        links_ = std::make_unique<LiveLinks>(2);
        if (!links_->available()) GTEST_SKIP() << links_->error();
        ASSERT_TRUE(links_->ok()) << links_->error();
        StreamLedger::Instance().Reset();
        for (int i = 0; i < 2; ++i) AttachToInterface(&links_->Board(i), &StreamLedger::Consume);
    }
    void TearDown() override {
        links_.reset();
        StreamLedger::Instance().Reset();
    }
    const InterfaceEntry& Target() const { return links_->Board(kTarget); }

    // Writes on the target's peer until one more of its frames is delivered.
    bool Probe() {
        SendSocket peer(PeerName(kTarget));
        const uint64_t before = Delivered(kProbe);
        static uint32_t sequence = 0;
        return WaitUntil([&] {
            const std::vector<uint8_t> frame = TestFrame(kProbe, sequence++);
            peer.Send(frame.data(), frame.size());
            return Delivered(kProbe) > before;
        });
    }

    // The closed interface delivers nothing more, and its loop is gone.
    void ExpectClosed(CaptureThread& capture, uint64_t deliveredAtClose) {
        EXPECT_TRUE(capture.Returned());
        EXPECT_EQ(IsInterfaceOpen(&Target()), 0);
        EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&Target()), 0);
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(DeliveredByTarget(), deliveredAtClose) << "delivered after the close returned";
    }

    std::unique_ptr<LiveLinks> links_;
};

TEST_P(ClosePoints, CloseFromAnotherThread) {
    const PointCase& c = GetParam();
    std::mt19937 random(20241222);
    SenderPlan plan;
    plan.peers = {PeerName(kTarget), PeerName(kOther)};
    plan.threads = 2;
    plan.framesPerSecond = c.point == Point::BetweenDeliveries ? 0 : 2000;
    std::unique_ptr<TrafficSenders> traffic;
    if (c.point != Point::WhileWaiting) traffic = std::make_unique<TrafficSenders>(plan);

    std::atomic<bool> holdConsumer{false}, consumerInside{false}, consumerLeft{false};
    std::atomic<bool> closeFromOther{false};
    std::atomic<int32_t> closedByOther{-1};
    // Set before any loop delivers.
    StreamLedger::Instance().SetHook([&](uint32_t stream, uint32_t) {
        if (stream == kTarget && holdConsumer.exchange(false)) {
            consumerInside = true;
            std::this_thread::sleep_for(50ms);  // the close arrives meanwhile
            consumerLeft = true;
        }
        if (stream == kOther && closeFromOther.exchange(false))
            closedByOther = CloseInterfaceStartedWithCapturingBlocking(&links_->Board(kTarget));
    });

    // The other interface captures throughout; in FromOtherDelivery its
    // consumer does the close.
    ASSERT_EQ(OpenInterfaceToPCAP(&links_->Board(kOther)), 1);
    CaptureThread other(links_->Board(kOther));

    for (int round = 0; round < c.rounds; ++round) {
        SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
        ASSERT_EQ(OpenInterfaceToPCAP(&Target()), 1);
        if (c.point == Point::BeforeStart) {
            ASSERT_EQ(CloseInterfaceStartedWithCapturingBlocking(&Target()), 1);
            CaptureThread capture(Target());  // on a closed interface: back at once
            ExpectClosed(capture, DeliveredByTarget());
            continue;
        }
        CaptureThread capture(Target());
        int32_t closed = -1;
        uint64_t deliveredAtClose = 0;
        switch (c.point) {
            case Point::AsItStarts:
                // Right away, after a yield, or within the first tenth of a millisecond.
                if (round % 3 == 1) std::this_thread::yield();
                if (round % 3 == 2) std::this_thread::sleep_for(std::chrono::microseconds(random() % 100));
                closed = CloseInterfaceStartedWithCapturingBlocking(&Target());
                deliveredAtClose = DeliveredByTarget();
                break;
            case Point::WhileWaiting:
                ASSERT_TRUE(Probe());                  // the loop runs
                std::this_thread::sleep_for(30ms);     // and waits in its read
                closed = CloseInterfaceStartedWithCapturingBlocking(&Target());
                deliveredAtClose = DeliveredByTarget();
                break;
            case Point::InsideDelivery: {
                consumerLeft = false;
                holdConsumer = true;
                ASSERT_TRUE(WaitUntil([&] { return consumerInside.exchange(false); }));
                closed = CloseInterfaceStartedWithCapturingBlocking(&Target());
                deliveredAtClose = DeliveredByTarget();
                EXPECT_TRUE(consumerLeft) << "the close returned while the consumer still ran";
                break;
            }
            case Point::BetweenDeliveries: {
                const uint64_t target = Delivered(kTarget) + 1 + random() % 2000;
                ASSERT_TRUE(WaitUntil([&] { return Delivered(kTarget) >= target; }));
                closed = CloseInterfaceStartedWithCapturingBlocking(&Target());
                deliveredAtClose = DeliveredByTarget();
                break;
            }
            case Point::FromOtherDelivery:
                ASSERT_TRUE(Probe());
                closeFromOther = true;
                ASSERT_TRUE(WaitUntil([&] { return closedByOther.load() != -1; }));
                closed = closedByOther.exchange(-1);
                // From inside a delivery the close cannot wait for the loop;
                // the loop's thread closes the handle on its way out.
                ASSERT_TRUE(capture.Returned());
                deliveredAtClose = DeliveredByTarget();
                break;
            case Point::BeforeStart:
                break;
        }
        EXPECT_EQ(closed, 1);
        ExpectClosed(capture, deliveredAtClose);
    }

    // Opens and captures again after all that.
    ASSERT_EQ(OpenInterfaceToPCAP(&Target()), 1);
    {
        CaptureThread capture(Target());
        EXPECT_TRUE(Probe());
        EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&Target()), 1);
    }
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&links_->Board(kOther)), 1);
    EXPECT_TRUE(other.Returned());
    traffic.reset();
    // Frames sent while the target was closed are missing; none may come twice.
    for (uint32_t stream : {kTarget, kOther, kProbe}) {
        const StreamCounts counts = StreamLedger::Instance().Stream(stream);
        EXPECT_EQ(counts.repeated + counts.corrupted, 0u) << stream;
    }
    EXPECT_EQ(StreamLedger::Instance().Totals().overlaps, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryPointOfTheLoopsLife, ClosePoints, ::testing::ValuesIn(kPoints),
                         [](const ::testing::TestParamInfo<PointCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace reliability
