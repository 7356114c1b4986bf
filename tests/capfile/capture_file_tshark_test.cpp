// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capbridge.h"
#include "record_frames.h"
#include "temp_dir.h"

namespace capfiletest {
namespace {

using testbed::TempDir;

struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// tshark's standard output, one line per frame; empty when it cannot run.
std::vector<std::string> TsharkLines(const std::string& arguments) {
    const std::string command = "tshark " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::vector<std::string> lines;
    if (!pipe) return lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe.get())) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
        } else {
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

bool HaveTshark() { return std::system("tshark --version >/dev/null 2>&1") == 0; }

// Data frame, PAN ID compression, short addresses: broadcast from 0x0001 on PAN
// 0xabcd, with a payload that no upper layer claims.
const std::vector<uint8_t> kDataFrame = {0x41, 0x88, 0x01, 0xcd, 0xab, 0xff,
                                         0xff, 0x01, 0x00, 0x00, 'h', 'i'};
const std::vector<uint8_t> kAckFrame = {0x02, 0x00, 0x07};

TEST(CaptureFileTshark, RecordsDecodeAsIeee802154WithTheirFcs) {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.File("wpan.pcap");

    std::vector<uint8_t> badFcs = WithFcs(kDataFrame);
    badFcs.back() ^= 0x01;
    const std::vector<std::vector<uint8_t>> frames = {
        WithFcs(kDataFrame), WithFcs(kAckFrame), badFcs, {}, Pattern(70000, 0)};
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(AddPacketToPCAP802_15_4Capture(file, frames[i].data(),
                                                 static_cast<int32_t>(frames[i].size()),
                                                 1700000000 + static_cast<int64_t>(i), 250000),
                  0);
    DestroyPCAPCapture(file);

    const std::vector<std::string> lines = TsharkLines(
        "-r '" + path + "' -T fields -E separator=/s -E occurrence=f -e frame.len -e frame.cap_len "
        "-e frame.time_epoch -e frame.protocols -e wpan.frame_type -e wpan.fcs_ok");
    const std::vector<std::string> expected = {
        "14 14 1700000000.250000000 wpan:data 0x0001 1",
        "5 5 1700000001.250000000 wpan 0x0002 1",
        "14 14 1700000002.250000000 wpan:data 0x0001 0",
        "0 0 1700000003.250000000 wpan  ",
    };
    ASSERT_EQ(lines.size(), frames.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "frame " << i + 1;
    // Wireshark's reader takes the long frame whole, beyond the snapshot length.
    EXPECT_EQ(lines[4].rfind("70000 70000 1700000004.250000000 wpan", 0), 0u) << lines[4];

    std::ostringstream verbose;
    for (const std::string& line : TsharkLines("-r '" + path + "' -V -Y frame.number==1"))
        verbose << line << '\n';
    EXPECT_NE(verbose.str().find("Encapsulation type: IEEE 802.15.4 Wireless PAN"), std::string::npos);
    EXPECT_NE(verbose.str().find("(Correct)"), std::string::npos) << verbose.str();
}

}  // namespace
}  // namespace capfiletest
