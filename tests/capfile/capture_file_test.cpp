// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "capbridge.h"
#include "capture_file.h"
#include "capture_file_reader.h"
#include "record_frames.h"
#include "temp_dir.h"

namespace capfiletest {
namespace {

using testbed::TempDir;

// Tests the capture file functions by their effect on disk: each file is created in a fresh
// temporary directory, filled, destroyed and then read back. A list of Write values drives both
// sides, since AddAll passes it to the writer while ExpectedRecords turns it into the records that
// should come back. Contents are compared after DestroyPCAPCapture, except where a test inspects
// the header of a file still open. Refused arguments, null handles and paths that cannot be
// created are covered as well.
constexpr uint32_t kNativeMagic = 0xA1B2C3D4;  // microsecond timestamps

struct Write {
    std::vector<uint8_t> frame;
    int64_t seconds;
    uint32_t microseconds;
};

// The zero result alone does not prove that a record was written, because refused arguments return
// 0 too. Callers have to read the file back to know.
void AddAll(CaptureFile* file, const std::vector<Write>& writes) {
    for (const Write& write : writes) {
        EXPECT_EQ(AddPacketToPCAP802_15_4Capture(file, write.frame.data(),
                                                 static_cast<int32_t>(write.frame.size()),
                                                 write.seconds, write.microseconds),
                  0);
    }
}

// Keeps the order of the writes, one record for each, so the result can be compared with a whole
// file's records.
std::vector<Record> ExpectedRecords(const std::vector<Write>& writes) {
    std::vector<Record> records;
    for (const Write& write : writes)
        records.push_back(Expected(write.frame, write.seconds, write.microseconds));
    return records;
}

// ParseRaw reads in native byte order, so the magic matches only if the file was written in this
// machine's order. A failed ASSERT here leaves this helper but not the calling test, which goes on
// with its own checks.
void ExpectFileHeader(const RawCapture& raw) {
    ASSERT_TRUE(raw.headerComplete);
    EXPECT_EQ(raw.magic, kNativeMagic);
    EXPECT_EQ(raw.versionMajor, 2);
    EXPECT_EQ(raw.versionMinor, 4);
    EXPECT_EQ(raw.snapLength, 65536u);
    EXPECT_EQ(raw.linkType, 195u);
}

class CaptureFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test builds paths on an
    // empty directory name.
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    TempDir dir;
};

TEST_F(CaptureFileTest, CreateThenDestroyLeavesTheFileHeaderAlone) {
    const std::string path = dir.File("empty.pcap");
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);
    DestroyPCAPCapture(file);

    // 24 bytes is the file header with no record after it.
    EXPECT_EQ(std::filesystem::file_size(path), 24u);
    ExpectFileHeader(ParseRaw(path));
    const Capture capture = ReadWithLibpcap(path);
    ASSERT_TRUE(capture.opened) << capture.error;
    EXPECT_EQ(capture.linkType, 195);
    EXPECT_EQ(capture.snapLength, 65536);
    EXPECT_TRUE(capture.records.empty());
    EXPECT_EQ(capture.error, "");
}

TEST_F(CaptureFileTest, FileHeaderIsOnDiskAsSoonAsCreateReturns) {
    const std::string path = dir.File("open.pcap");
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);

    // Another reader sees a valid, empty capture while the file is still open.
    RawCapture raw = ParseRaw(path);
    ExpectFileHeader(raw);
    EXPECT_EQ(raw.trailingBytes, 0u);
    const Capture capture = ReadWithLibpcap(path);
    EXPECT_TRUE(capture.opened) << capture.error;
    EXPECT_EQ(capture.linkType, 195);

    // Writing after both readers have looked at the open file shows that the header seen early is
    // the start of the finished file, not a temporary state.
    const std::vector<uint8_t> frame = Pattern(40, 1);
    AddPacketToPCAP802_15_4Capture(file, frame.data(), 40, 1, 2);
    DestroyPCAPCapture(file);
    EXPECT_EQ(ParseRaw(path).records, ExpectedRecords({{frame, 1, 2}}));
}

TEST_F(CaptureFileTest, CreateReplacesAnExistingFile) {
    const std::string path = dir.File("old.pcap");
    // The temporary stream closes at the end of this statement, so the 1000 bytes are on disk
    // before the create. Had the old content been kept, the size below would still be 1000 instead
    // of 24.
    std::ofstream(path) << std::string(1000, 'x');
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);
    DestroyPCAPCapture(file);
    EXPECT_EQ(std::filesystem::file_size(path), 24u);
    ExpectFileHeader(ParseRaw(path));
}

TEST_F(CaptureFileTest, RecordsReadBackAsWritten) {
    // Each row probes one limit of the record fields. Seconds are cut to 32 bits, so INT64_MIN + 9
    // is stored as 9 and INT64_MAX as 0xFFFFFFFF, while microseconds of a million or more are
    // stored unchanged.
    const std::vector<Write> writes = {
        {Pattern(20, 0x10), (int64_t{1} << 32) + 5, 7},  // low 32 bits of the seconds
        {Pattern(127, 0x20), 0, 0},
        {Pattern(5, 0x30), 1700000000, 999999},
        {Pattern(3, 0x40), 42, 1000000},  // not carried into the seconds
        {Pattern(3, 0x50), 43, UINT32_MAX},
        {{}, 44, 3},                       // zero-length record
        {Pattern(1, 0x60), -1, 1},          // seconds 0xFFFFFFFF
        {Pattern(2, 0x70), INT64_MAX, 2},
        {Pattern(2, 0x80), INT64_MIN + 9, 3},
        {Pattern(65536, 0x90), 45, 4},      // exactly the snapshot length
    };
    const std::string path = dir.File("records.pcap");
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);
    AddAll(file, writes);
    DestroyPCAPCapture(file);

    const std::vector<Record> expected = ExpectedRecords(writes);
    // Expected does the same cut as the writer should, so two results are pinned to literal
    // values: 2^32 + 5 gives 5, and -1 gives 0xFFFFFFFF. A mistake in the helper cannot then hide
    // one in the writer.
    EXPECT_EQ(expected[0].seconds, 5u);
    EXPECT_EQ(expected[6].seconds, 0xFFFFFFFFu);

    const Capture capture = ReadWithLibpcap(path);
    ASSERT_TRUE(capture.opened) << capture.error;
    EXPECT_EQ(capture.error, "");
    // Fatal, because the loop below indexes both lists up to the expected size.
    ASSERT_EQ(capture.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(capture.records[i], expected[i]) << "record " << i;

    const RawCapture raw = ParseRaw(path);
    EXPECT_EQ(raw.records, expected);
    EXPECT_EQ(raw.trailingBytes, 0u);
}

// Readers stop at a record longer than 262,144 bytes (libpcap 1.10, Wireshark),
// and libpcap hands out only the first 65,536 bytes of a shorter one above the
// snapshot length. So a longer frame is recorded cut to the snapshot length
// with its own length kept, as libpcap records a frame it captured cut: every
// reader gets the same records, also those after it.
TEST_F(CaptureFileTest, FrameLongerThanTheSnapshotLengthIsCutAndKeepsItsLength) {
    // The long frames alternate with short ones, so a wrong stored length would put the reader off
    // at the short record that follows.
    const std::vector<Write> writes = {
        {Pattern(10, 1), 1, 1},
        {Pattern(65537, 2), 2, 2},
        {Pattern(11, 3), 3, 3},
        {Pattern(262145, 4), 4, 4},
        {Pattern(12, 5), 5, 5},
        {Pattern(300000, 6), 6, 1000001},  // the microseconds still unchecked
        {Pattern(13, 7), 7, 7},
    };
    const std::string path = dir.File("long.pcap");
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);
    AddAll(file, writes);
    DestroyPCAPCapture(file);

    const std::vector<Record> expected = ExpectedRecords(writes);
    // These are the rows of 65537, 262145 and 300000 bytes. Each must keep 65536 bytes and still
    // report its full length, for example 65536 captured of 262145.
    for (size_t i : {1, 3, 5}) {
        EXPECT_EQ(expected[i].capturedLength, 65536u);
        EXPECT_EQ(expected[i].wireLength, writes[i].frame.size());
    }
    const RawCapture raw = ParseRaw(path);
    EXPECT_EQ(raw.records, expected);
    EXPECT_EQ(raw.trailingBytes, 0u);

    const Capture capture = ReadWithLibpcap(path);
    ASSERT_TRUE(capture.opened) << capture.error;
    EXPECT_EQ(capture.error, "");
    EXPECT_EQ(capture.records, expected);
}

TEST_F(CaptureFileTest, RefusedArgumentsWriteNothingAndKeepTheFileUsable) {
    const std::vector<uint8_t> frame = Pattern(16, 9);
    const std::string path = dir.File("refused.pcap");
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);
    AddAll(file, {{frame, 1, 1}});

    struct Refused {
        const char* what;
        const uint8_t* frame;
        int32_t length;
    } const refused[] = {
        {"negative length", frame.data(), -1},
        {"most negative length", frame.data(), INT32_MIN},
        {"null frame with a length", nullptr, 16},
    };
    // The return value is 0 for accepted calls too, so only the file can show a refusal. These
    // calls use the time 2, 2, which must be absent from the records read back at the end.
    for (const Refused& call : refused)
        EXPECT_EQ(AddPacketToPCAP802_15_4Capture(file, call.frame, call.length, 2, 2), 0)
            << call.what;
    // A null frame of no bytes is a zero-length record like any other.
    EXPECT_EQ(AddPacketToPCAP802_15_4Capture(file, nullptr, 0, 3, 3), 0);
    // A normal write after the refusals shows that they left neither a partial record nor an
    // unusable file behind.
    AddAll(file, {{frame, 4, 4}});
    DestroyPCAPCapture(file);

    EXPECT_EQ(ParseRaw(path).records, ExpectedRecords({{frame, 1, 1}, {{}, 3, 3}, {frame, 4, 4}}));
}

// Both functions must return normally when given no file. Callers can therefore pass on the null
// result of a failed create without checking it.
TEST_F(CaptureFileTest, NullCaptureFileIsIgnored) {
    const std::vector<uint8_t> frame = Pattern(16, 9);
    EXPECT_EQ(AddPacketToPCAP802_15_4Capture(nullptr, frame.data(), 16, 1, 1), 0);
    DestroyPCAPCapture(nullptr);
}

TEST_F(CaptureFileTest, PathsThatCannotBeCreatedGiveNullAndTheLockStillExists) {
    std::filesystem::create_directory(dir.File("folder"));
    const std::string missingFolder = dir.File("missing/file.pcap");
    const std::string folder = dir.File("folder");
    struct Case {
        const char* what;
        const char* path;
    } const cases[] = {
        {"null path", nullptr},
        {"folder that does not exist", missingFolder.c_str()},
        {"path that is a folder", folder.c_str()},
        {"empty path", ""},
    };
    for (const Case& failing : cases) {
        EXPECT_EQ(CreatePCAPCapture(failing.path), nullptr) << failing.what;
        // The lock has to be there even after a create that failed, including the first case,
        // where there is no path at all.
        EXPECT_NE(capbridge::CaptureFileLock(), nullptr) << failing.what;
    }
    // A failed create must not make the missing folder, nor replace the folder that stood at the
    // requested path.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// libpcap's dump writer takes "-" for standard output and closes it with the
// file; the host's "-" is a file of that name in the working folder.
TEST_F(CaptureFileTest, DashIsAFileNotStandardOutput) {
    const auto previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is switched only around the create.
    // It is restored before the ASSERT, which would otherwise leave the test early with the folder
    // still changed.
    std::filesystem::current_path(dir.path());
    CaptureFile* file = CreatePCAPCapture("-");
    std::filesystem::current_path(previous);
    ASSERT_NE(file, nullptr);
    const std::vector<uint8_t> frame = Pattern(8, 1);
    AddAll(file, {{frame, 1, 1}});
    DestroyPCAPCapture(file);

    // Checked after the destroy, since that is when standard output would have been closed.
    // F_GETFD returns -1 for a descriptor that is not open.
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output was closed";
    EXPECT_EQ(ParseRaw(dir.File("-")).records, ExpectedRecords({{frame, 1, 1}}));
}

}  // namespace
}  // namespace capfiletest
