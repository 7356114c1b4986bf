// SPDX-License-Identifier: BSD-3-Clause
// The invariants of a load run, for the tests that run one.
#ifndef CAPBRIDGE_RELIABILITY_LOAD_EXPECTATIONS_H
#define CAPBRIDGE_RELIABILITY_LOAD_EXPECTATIONS_H

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "load_run.h"

namespace reliability {

using namespace testbed;

inline void PrintFigures(const LoadFigures& figures) {
    for (size_t i = 0; i < figures.interfaces.size(); ++i) {
        const InterfaceFigures& f = figures.interfaces[i];
        std::cout << "interface " << i << ": sent " << f.sent << ", delivered " << f.delivered
                  << ", ps_recv " << f.psRecv << ", ps_drop " << f.psDrop << ", link drops "
                  << f.linkDrops << ", missing " << f.missing << "\n";
    }
}

inline void ExpectNothingLostInTheLibrary(const LoadFigures& figures, int interfaces) {
    ASSERT_EQ(figures.error, "");
    EXPECT_TRUE(figures.drained) << "the deliveries never came to rest";
    EXPECT_TRUE(figures.allReturned);
    EXPECT_EQ(figures.closesRefused, 0);
    ASSERT_EQ(figures.interfaces.size(), size_t(interfaces));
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

}  // namespace reliability

#endif
