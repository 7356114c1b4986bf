// SPDX-License-Identifier: BSD-3-Clause
// A GoogleTest fixture over LiveLinks: the test skips where namespaces
// cannot be made and fails when the links cannot be set up.
#ifndef CAPBRIDGE_TESTBED_LIVE_LINKS_TEST_H
#define CAPBRIDGE_TESTBED_LIVE_LINKS_TEST_H

#include <gtest/gtest.h>

#include <memory>

#include "live_links.h"

namespace testbed {

class LiveLinksTest : public ::testing::Test {
protected:
    // Call from SetUp or the test body, and go on only if LinksReady().
    void SetUpLinks(int boards, int departed = 0, int taps = 0) {
        links_ = std::make_unique<LiveLinks>(boards, departed, taps);
        if (!links_->available()) GTEST_SKIP() << links_->error();
        ASSERT_TRUE(links_->ok()) << links_->error();
    }
    bool LinksReady() const { return links_ && links_->ok(); }
    void TearDown() override { links_.reset(); }

    std::unique_ptr<LiveLinks> links_;
};

}  // namespace testbed

#endif
