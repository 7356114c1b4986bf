// SPDX-License-Identifier: BSD-3-Clause
// A few seconds of the long load run, with its invariants asserted: four
// interfaces capture at once while their peers send sequence-numbered frames;
// every frame that libpcap put into the library's ring reaches the consumer
// exactly once, intact and in order, deliveries never overlap, and every copy
// is released by the consumer (the sanitizer builds see a leak otherwise).
#include <gtest/gtest.h>

#include "load_expectations.h"

namespace reliability {
namespace {

using namespace testbed;

constexpr int kInterfaces = 4;

class LoadInvariants : public ::testing::Test {
protected:
    void SetUp() override {
        links_ = std::make_unique<LiveLinks>(kInterfaces);
        if (!links_->available()) GTEST_SKIP() << links_->error();
        ASSERT_TRUE(links_->ok()) << links_->error();
    }
    void TearDown() override { links_.reset(); }
    std::unique_ptr<LiveLinks> links_;
};

TEST_F(LoadInvariants, AsFastAsThePeersCanSendNothingIsLostOrRepeatedInTheLibrary) {
    LoadOptions options;
    options.sending = std::chrono::milliseconds(3000);
    options.framesPerSecond = 0;
    ExpectNothingLostInTheLibrary(RunLoad(*links_, options), kInterfaces);
}

TEST_F(LoadInvariants, AtABusyBoardsRateEveryFrameSentIsDeliveredOnce) {
    LoadOptions options;
    options.sending = std::chrono::milliseconds(2000);
    options.framesPerSecond = 2000;
    const LoadFigures figures = RunLoad(*links_, options);
    ExpectNothingLostInTheLibrary(figures, kInterfaces);
    for (const InterfaceFigures& f : figures.interfaces) {
        EXPECT_EQ(f.delivered, f.sent);
        EXPECT_EQ(f.psDrop, 0u);
    }
}

}  // namespace
}  // namespace reliability
