// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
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

// A reader's standard output, one line per entry, and its exit status; no
// lines and status -1 when it cannot run.
struct ReaderOutput {
    std::vector<std::string> lines;
    int status = -1;
};

ReaderOutput RunReader(const std::string& command) {
    ReaderOutput output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
        } else {
            output.lines.push_back(line);
            line.clear();
        }
    }
    const int status = pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::vector<std::string> TsharkLines(const std::string& arguments) {
    return RunReader("tshark " + arguments).lines;
}

bool Have(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Data frame, PAN ID compression, short addresses: broadcast from 0x0001 on PAN
// 0xabcd, with a payload that no upper layer claims.
const std::vector<uint8_t> kDataFrame = {0x41, 0x88, 0x01, 0xcd, 0xab, 0xff,
                                         0xff, 0x01, 0x00, 0x00, 'h', 'i'};
const std::vector<uint8_t> kAckFrame = {0x02, 0x00, 0x07};

TEST(CaptureFileTshark, RecordsDecodeAsIeee802154WithTheirFcs) {
    if (!Have("tshark")) GTEST_SKIP() << "tshark is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.File("wpan.pcap");

    std::vector<uint8_t> badFcs = WithFcs(kDataFrame);
    badFcs.back() ^= 0x01;
    const std::vector<std::vector<uint8_t>> frames = {
        WithFcs(kDataFrame), WithFcs(kAckFrame), badFcs, {},
        Pattern(262145, 0),  // above what readers take: cut, its length kept
        WithFcs(kDataFrame),
    };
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
    // Longer than Wireshark reads: cut to the snapshot length, its length kept,
    // and the record after it read as well.
    EXPECT_EQ(lines[4].rfind("262145 65536 1700000004.250000000 wpan", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "14 14 1700000005.250000000 wpan:data 0x0001 1");

    std::ostringstream verbose;
    for (const std::string& line : TsharkLines("-r '" + path + "' -V -Y frame.number==1"))
        verbose << line << '\n';
    EXPECT_NE(verbose.str().find("Encapsulation type: IEEE 802.15.4 Wireless PAN"), std::string::npos);
    EXPECT_NE(verbose.str().find("(Correct)"), std::string::npos) << verbose.str();
}

// tcpdump (libpcap's reader) and tshark (Wireshark's) read every record of a
// file with over-long frames in it, and end without an error.
TEST(CaptureFileReaders, ReadEveryRecordAroundOverlongFrames) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.File("overlong.pcap");
    const std::vector<std::vector<uint8_t>> frames = {WithFcs(kDataFrame), Pattern(262145, 1),
                                                      WithFcs(kAckFrame), Pattern(1000000, 2),
                                                      WithFcs(kDataFrame)};
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);
    for (size_t i = 0; i < frames.size(); ++i)
        AddPacketToPCAP802_15_4Capture(file, frames[i].data(),
                                       static_cast<int32_t>(frames[i].size()),
                                       static_cast<int64_t>(i + 1), 0);
    DestroyPCAPCapture(file);

    struct Reader {
        const char* program;
        std::string command;
        std::vector<std::string> expected;  // the start of each record's line
    } const readers[] = {
        {"tshark",
         "tshark -r '" + path + "' -T fields -E separator=/s -e frame.len -e frame.cap_len",
         {"14 14", "262145 65536", "5 5", "1000000 65536", "14 14"}},
        // tcpdump's printer takes no frame above 262,144 bytes (it says so
        // instead of the record's line), but its reader goes on after it.
        {"tcpdump",
         "tcpdump -tt -n -r '" + path + "'",
         {"1.000000 ", "[Invalid header: len(262145)", "3.000000 ", "[Invalid header: len(1000000)",
          "5.000000 "}},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.program);
        if (!Have(reader.program)) {
            ADD_FAILURE() << reader.program << " is not installed (scripts/install-deps.sh)";
            continue;
        }
        const ReaderOutput output = RunReader(reader.command);
        EXPECT_EQ(output.status, 0);
        std::vector<std::string> records;
        for (const std::string& line : output.lines)
            if (!line.empty() && line[0] != '\t') records.push_back(line);  // tcpdump's hex lines
        EXPECT_EQ(records.size(), reader.expected.size());
        for (size_t i = 0; i < std::min(records.size(), reader.expected.size()); ++i)
            EXPECT_EQ(records[i].rfind(reader.expected[i], 0), 0u) << records[i];
    }
}

}  // namespace
}  // namespace capfiletest
