// SPDX-License-Identifier: BSD-3-Clause
// The fixture of the capture tests that play frames themselves: a board in a
// namespace of the test's own, its tap device open to write the board's
// frames into, and a fifo for the program to capture into.
#ifndef EXTCAP_TEST_BOARD_ON_TAP_H
#define EXTCAP_TEST_BOARD_ON_TAP_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "extcap_bed.h"
#include "frame_port.h"
#include "test_namespace.h"

namespace extcaptest {

class BoardOnTap : public ::testing::Test {
public:
    static constexpr const char* kBoardDevice = "qavboard0";

protected:
    void SetUp() override {
        if (!testbed::CanMakeNamespaces()) GTEST_SKIP() << "needs root";
        ns_ = std::make_unique<testbed::TestNamespace>();
        ASSERT_TRUE(ns_->ok());
        ASSERT_TRUE(AddBoard(*ns_, kBoardDevice));
        port_ = std::make_unique<testbed::TapPort>(kBoardDevice);
        ASSERT_TRUE(port_->ok());
        ASSERT_TRUE(fifo_.ok());
    }

    std::unique_ptr<testbed::TestNamespace> ns_;
    std::unique_ptr<testbed::TapPort> port_;
    Fifo fifo_;
};

}  // namespace extcaptest

#endif
