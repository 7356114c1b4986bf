// SPDX-License-Identifier: BSD-3-Clause
// A TAP adapter whose far end (the process that holds the tap's descriptor)
// goes away while the library captures on it and sends through it, and a new
// one that attaches later. The library's handle outlives both: nothing
// crashes or hangs, what was written before the far end left is delivered
// intact, and once a far end is back capture and sends work again without a
// new open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "capture_thread.h"
#include "frame_port.h"
#include "library_sender.h"
#include "live_links_test.h"
#include "stream_ledger.h"
#include "wait.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using namespace testbed;

constexpr uint32_t kLibraryStream = 7;

// The far end: writes one ledger stream into the tap and notes which of the
// library's frames come out of it.
class TapPeer {
public:
    explicit TapPeer(uint32_t stream) : port_(std::make_unique<TapPort>(TapName(0))) {
        if (!port_->ok()) return;
        writer_ = std::thread([this, stream] {
            for (uint32_t sequence = 0; !stopWriting_; ++sequence) {
                if (!port_->Write(TestFrame(stream, sequence))) break;
                ++written_;
                std::this_thread::sleep_for(500us);
            }
        });
        reader_ = std::thread([this] {
            // Asked to read to the end, it goes on until the tap has nothing left.
            for (;;) {
                const bool draining = readToTheEnd_;
                const auto frame = port_->Read(draining ? 300ms : 20ms);
                if (stop_ && (!draining || !frame)) break;
                uint32_t stream = 0, sequence = 0;
                if (!frame || !ReadTestFrame(frame->data(), frame->size(), &stream, &sequence) ||
                    stream != kLibraryStream)
                    continue;
                std::lock_guard<std::mutex> hold(mutex_);
                received_.push_back(sequence);
            }
        });
    }
    ~TapPeer() { Leave(false); }
    // Stops and closes the descriptor: the far end is gone. With readToTheEnd
    // it first reads what the tap still holds for it.
    void Leave(bool readToTheEnd) {
        readToTheEnd_ = readToTheEnd;
        stopWriting_ = true;
        if (writer_.joinable()) writer_.join();
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        port_.reset();
    }
    bool ok() const { return port_ && port_->ok(); }
    uint64_t Written() const { return written_; }
    std::vector<uint32_t> Received() {
        std::lock_guard<std::mutex> hold(mutex_);
        return received_;
    }

private:
    std::unique_ptr<TapPort> port_;
    std::atomic<bool> stopWriting_{false}, stop_{false}, readToTheEnd_{false};
    std::atomic<uint64_t> written_{0};
    std::mutex mutex_;
    std::vector<uint32_t> received_;
    std::thread writer_, reader_;
};

uint64_t Delivered(uint32_t stream) { return StreamLedger::Instance().Stream(stream).delivered; }

class TapFaults : public LiveLinksTest {
protected:
    void SetUp() override {
        SetUpLinks(0, 0, 1);
        if (!LinksReady()) return;
        entry_ = links_->Tap(0);
        StreamLedger::Instance().Reset();
    }
    void TearDown() override {
        LiveLinksTest::TearDown();
        StreamLedger::Instance().Reset();
    }

    InterfaceEntry entry_{};
};

TEST_F(TapFaults, FarEndGoesAwayWhileCapturingAndSendingAndAnotherOneAttaches) {
    // Open first: frames that arrive before there is a handle are not captured.
    AttachToInterface(&entry_, &StreamLedger::Consume);
    ASSERT_EQ(OpenInterfaceToPCAP(&entry_), 1);
    auto capture = std::make_unique<CaptureThread>(entry_);
    auto peer = std::make_unique<TapPeer>(0);
    ASSERT_TRUE(peer->ok());
    LibrarySender sender(entry_, kLibraryStream, 200us);
    ASSERT_TRUE(WaitUntil([] { return Delivered(0) >= 200; }));
    ASSERT_TRUE(WaitUntil([&] { return peer->Received().size() >= 50; }));

    peer->Leave(false);  // with frames of the library still coming
    const std::vector<uint32_t> receivedBefore = peer->Received();
    const uint64_t written = peer->Written();
    // What it wrote before it left is delivered all the same.
    EXPECT_TRUE(WaitUntil([&] { return Delivered(0) >= written; }));
    // The tap takes the library's frames without a far end and drops them;
    // whatever each send reports, it must return and the interface stay open.
    const size_t resultsAtLeave = sender.Results().size();
    ASSERT_TRUE(WaitUntil([&] { return sender.Results().size() >= resultsAtLeave + 100; }));
    EXPECT_EQ(IsInterfaceOpen(&entry_), 1);

    peer = std::make_unique<TapPeer>(1);
    ASSERT_TRUE(peer->ok());
    if (capture->Returned(0ms)) capture = std::make_unique<CaptureThread>(entry_);
    EXPECT_TRUE(WaitUntil([] { return Delivered(1) >= 200; })) << "capture resumes";
    EXPECT_TRUE(WaitUntil([&] { return peer->Received().size() >= 50; })) << "sends arrive again";
    sender.Stop();
    peer->Leave(true);
    const std::vector<uint32_t> receivedAfter = peer->Received();
    const uint64_t writtenAfter = peer->Written();
    EXPECT_TRUE(WaitUntil([&] { return Delivered(1) >= writtenAfter; }));
    EXPECT_EQ(CloseInterfaceStartedWithCapturingBlocking(&entry_), 1);
    EXPECT_TRUE(capture->Returned());

    // Every frame either far end wrote was delivered, once and intact: the
    // second one's from the moment it attached, since the handle was open.
    for (const auto& [stream, count] : {std::pair<uint32_t, uint64_t>{0, written}, {1, writtenAfter}}) {
        const StreamCounts counts = StreamLedger::Instance().Stream(stream);
        EXPECT_EQ(counts.delivered, count) << "stream " << stream;
        EXPECT_EQ(counts.missing + counts.repeated + counts.corrupted, 0u) << "stream " << stream;
    }

    // The library's frames reached each far end in order, and none that it
    // reported refused. (A tap whose reader falls behind, as under the
    // sanitizers, drops or holds back frames after the send succeeded; that
    // every reported send arrives is checked on veth links.)
    const std::vector<int32_t> results = sender.Results();
    for (const auto* received : {&receivedBefore, &receivedAfter}) {
        EXPECT_TRUE(std::is_sorted(received->begin(), received->end()));
        EXPECT_EQ(std::adjacent_find(received->begin(), received->end()), received->end());
        for (uint32_t sequence : *received) {
            ASSERT_LT(sequence, results.size());
            EXPECT_EQ(results[sequence], 1) << sequence;
        }
    }
}

}  // namespace
}  // namespace reliability
