// SPDX-License-Identifier: BSD-3-Clause
// Shared set-up of the tshark tests: two homes for tshark's unprivileged
// user, one with only the oaihdr plug-in and one that also has the "btle_ex"
// probe, and helpers that write frames into a capture and dissect it there.
#ifndef OAIHDR_TEST_OAIHDR_FIXTURE_H
#define OAIHDR_TEST_OAIHDR_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ethernet_capture.h"
#include "pdml.h"
#include "release_differences.h"
#include "tshark_home.h"

namespace oaihdrtest {

using testbed::ProcessResult;
using testbed::RunProgram;
using testbed::TsharkHome;
using testbed::TsharkInstalled;

class TsharkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static const TsharkHome& OaihdrOnly() { return *oaihdrOnly_; }
    static const TsharkHome& WithBtleProbe() { return *withBtleProbe_; }

    // Writes the frames into a capture in the home (cut to the snapshot
    // length) and runs tshark over it with the extra arguments; the result's
    // output is tshark's.
    static ProcessResult Dissect(const TsharkHome& home, const std::vector<Bytes>& frames,
                                 const std::vector<std::string>& args, int snapshotLength = kWholeFrames);
    // As Dissect with -T pdml, parsed; one packet per frame.
    static std::vector<PdmlPacket> DissectPdml(const TsharkHome& home, const std::vector<Bytes>& frames);

private:
    static std::unique_ptr<TsharkHome> oaihdrOnly_;
    static std::unique_ptr<TsharkHome> withBtleProbe_;
};

// The plug-in and the "btle_ex" probe of the tested Wireshark
// (testbed::Tested()): this build's, or those built in a release chroot.
std::string PluginFile();
std::string ProbePluginFile();

std::vector<std::string> SplitLines(const std::string& text);
bool EndsWith(const std::string& s, const std::string& tail);

// "0c1e2d" style, as PDML writes raw bytes.
std::string HexText(const Bytes& bytes);

}  // namespace oaihdrtest

#endif
