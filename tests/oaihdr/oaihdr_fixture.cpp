// SPDX-License-Identifier: BSD-3-Clause
#include "oaihdr_fixture.h"

#include <sstream>

namespace oaihdrtest {

// Builds both homes before a suite's first test and drops them after its last, so its tests share
// them. Without tshark the pointers stay null, and SetUp skips each test before anything
// dereferences them. DissectPdml goes through Dissect, which writes a capture into the given home
// and runs tshark over it.
std::unique_ptr<TsharkHome> TsharkTest::oaihdrOnly_;
std::unique_ptr<TsharkHome> TsharkTest::withBtleProbe_;

void TsharkTest::SetUpTestSuite()
{
    if (!TsharkInstalled())
        return;
    oaihdrOnly_ = std::make_unique<TsharkHome>(std::vector<std::string>{PluginFile()});
    withBtleProbe_ = std::make_unique<TsharkHome>(std::vector<std::string>{PluginFile(), ProbePluginFile()});
}

void TsharkTest::TearDownTestSuite()
{
    oaihdrOnly_.reset();
    withBtleProbe_.reset();
}

void TsharkTest::SetUp()
{
    if (!TsharkInstalled())
        GTEST_SKIP() << "tshark is not installed";
    ASSERT_TRUE(oaihdrOnly_ && oaihdrOnly_->ok() && withBtleProbe_ && withBtleProbe_->ok())
        << "cannot set up a home with the plug-ins for tshark's user";
}

ProcessResult TsharkTest::Dissect(const TsharkHome& home, const std::vector<Bytes>& frames,
                                  const std::vector<std::string>& args, int snapshotLength)
{
    // Counts across both homes and all suites of the process, so no capture overwrites an earlier
    // one: capture1.pcap, capture2.pcap and so on.
    static int captures = 0;
    const std::string path = home.Path("capture" + std::to_string(++captures) + ".pcap");
    ProcessResult failed;
    if (!WriteEthernetCapture(path, frames, snapshotLength) || !home.Share(path)) {
        ADD_FAILURE() << "cannot write " << path;
        return failed;
    }
    std::vector<std::string> argv = {"-n", "-r", path};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = home.Tshark(argv);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result;
}

std::vector<PdmlPacket> TsharkTest::DissectPdml(const TsharkHome& home, const std::vector<Bytes>& frames)
{
    const auto packets = ParsePdml(Dissect(home, frames, {"-T", "pdml"}).out);
    // A wrong count is recorded, but the packets are still returned, so a caller that indexes them
    // has to assert the size itself.
    EXPECT_EQ(packets.size(), frames.size());
    return packets;
}

std::string PluginFile() { return testbed::Tested().Plugin("oaihdr.so", OAIHDR_PLUGIN); }

std::string ProbePluginFile() { return testbed::Tested().Plugin("btle_ex_probe.so", OAIHDR_PROBE_PLUGIN); }

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but a blank line between others is kept; empty text
    // gives no lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The size check comes first because the subtraction would wrap around for a tail longer than
    // the text.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string HexText(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s;
}

}  // namespace oaihdrtest
