// A few seconds of the long load run, with its invariants asserted: four
// interfaces capture at once while their peers send sequence-numbered frames;
// every frame that libpcap put into the library's ring reaches the consumer
// exactly once, intact and in order, deliveries never overlap, and every copy
// is released by the consumer (the sanitizer builds see a leak otherwise).
#include <gtest/gtest.h>

#include <iostream>

#include "load_run.h"

namespace reliability {
namespace {

constexpr int kInterfaces = 4;

void PrintFigures(const LoadFigures& figures) {
    for (size_t i = 0; i < figures.interfaces.size(); ++i) {
        const InterfaceFigures& f = figures.interfaces[i];
        std::cout << "interface " << i << ": sent " << f.sent << ", delivered " << f.delivered
                  << ", ps_recv " << f.psRecv << ", ps_drop " << f.psDrop << ", link drops "
                  << f.linkDrops << ", missing " << f.missing << "\n";
    }
}

void ExpectNothingLostInTheLibrary(const LoadFigures& figures) {
    ASSERT_EQ(figures.error, "");
    EXPECT_TRUE(figures.drained) << "the deliveries never came to rest";
    EXPECT_TRUE(figures.allReturned);
    EXPECT_EQ(figures.closesRefused, 0);
    ASSERT_EQ(figures.interfaces.size(), size_t(kInterfaces));
    for (size_t i = 0; i < figures.interfaces.size(); ++i) {
        SCOPED_TRACE("interface " + std::to_string(i));
        const InterfaceFigures& f = figures.interfaces[i];
        ASSERT_TRUE(f.statsRead);
        EXPECT_GT(f.delivered, 100u) << "too little traffic to show anything";
        // Every frame libpcap put into the ring was handed to the consumer.
        EXPECT_EQ(f.delivered, f.psRecv - f.psDrop);
        EXPECT_EQ(f.repeated, 0u);
        EXPECT_EQ(f.corrupted, 0u);
        // What the sequence numbers miss is what the kernel dropped before
        // libpcap's ring, and nothing more.
        EXPECT_EQ(f.missing, f.psDrop + f.linkDrops);
    }
    EXPECT_EQ(figures.LostInLibrary(), 0);
    EXPECT_EQ(figures.foreign, 0u);
    EXPECT_EQ(figures.overlaps, 0u);
    EXPECT_EQ(figures.badReserved, 0u);
    EXPECT_EQ(figures.lateDeliveries, 0u);
    PrintFigures(figures);
}

class LoadInvariants : public ::testing::Test {
protected:
    void SetUp() override {
        links_ = std::make_unique<BoardLinks>(kInterfaces);
        if (links_->error() == "needs root and /dev/net/tun") GTEST_SKIP() << links_->error();
        ASSERT_TRUE(links_->ok()) << links_->error();
    }
    void TearDown() override { links_.reset(); }
    std::unique_ptr<BoardLinks> links_;
};

TEST_F(LoadInvariants, AsFastAsThePeersCanSendNothingIsLostOrRepeatedInTheLibrary) {
    LoadOptions options;
    options.sending = std::chrono::milliseconds(3000);
    options.framesPerSecond = 0;
    ExpectNothingLostInTheLibrary(RunLoad(*links_, options));
}

TEST_F(LoadInvariants, AtABusyBoardsRateEveryFrameSentIsDeliveredOnce) {
    LoadOptions options;
    options.sending = std::chrono::milliseconds(2000);
    options.framesPerSecond = 2000;
    const LoadFigures figures = RunLoad(*links_, options);
    ExpectNothingLostInTheLibrary(figures);
    for (const InterfaceFigures& f : figures.interfaces) {
        EXPECT_EQ(f.delivered, f.sent);
        EXPECT_EQ(f.psDrop, 0u);
    }
}

}  // namespace
}  // namespace reliability
