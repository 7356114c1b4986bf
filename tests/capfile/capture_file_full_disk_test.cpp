// SPDX-License-Identifier: BSD-3-Clause
// A disk that refuses writes: a tiny tmpfs, mounted in a mount namespace of
// this test process's own, so nothing of it is seen outside and it vanishes
// with the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capbridge.h"
#include "capture_file_reader.h"
#include "record_frames.h"
#include "temp_dir.h"
#include "open_descriptors.h"

namespace capfiletest {
namespace {

using testbed::TempDir;

constexpr size_t kDiskBytes = 16 * 1024;

using testbed::OpenDescriptors;

// Must run before the process starts a thread: a thread that shares the file
// system context keeps unshare(CLONE_NEWNS) from working.
std::string EnterPrivateMountNamespace() {
    static const std::string failure = [] {
        if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
        // Without this, mounts would travel back to the namespace we came from.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("make private: ") + std::strerror(errno);
        return std::string();
    }();
    return failure;
}

class CaptureFileFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
        ASSERT_FALSE(dir.path().empty());
        const std::string failure = EnterPrivateMountNamespace();
        ASSERT_EQ(failure, "");
        disk = dir.File("disk");
        std::filesystem::create_directory(disk);
        const std::string options = "size=" + std::to_string(kDiskBytes);
        ASSERT_EQ(mount("capfile", disk.c_str(), "tmpfs", 0, options.c_str()), 0)
            << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2(disk.c_str(), MNT_DETACH);
    }

    TempDir dir;
    std::string disk;
    bool mounted = false;
};

TEST_F(CaptureFileFullDisk, RefusedWritesReturnZeroAndDestroyStillReleasesEverything) {
    constexpr int kRecords = 400;  // about 57 KiB of records for 16 KiB of disk
    const std::string path = disk + "/full.pcap";
    const size_t descriptorsBefore = OpenDescriptors();
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    ASSERT_NE(file, nullptr);

    std::vector<Record> written;
    for (int i = 0; i < kRecords; ++i) {
        const std::vector<uint8_t> frame = Pattern(127, static_cast<uint8_t>(i));
        EXPECT_EQ(AddPacketToPCAP802_15_4Capture(file, frame.data(), 127, i, i), 0) << i;
        written.push_back(Expected(frame, i, static_cast<uint32_t>(i)));
    }
    DestroyPCAPCapture(file);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);

    // What reached the disk is the start of what was written.
    const RawCapture raw = ParseRaw(path);
    ASSERT_TRUE(raw.headerComplete);
    EXPECT_LE(std::filesystem::file_size(path), kDiskBytes);
    ASSERT_GT(raw.records.size(), 0u);
    ASSERT_LT(raw.records.size(), written.size());
    for (size_t i = 0; i < raw.records.size(); ++i) EXPECT_EQ(raw.records[i], written[i]) << i;

    // The lock was let go after each refused write: another thread can write.
    const std::string healthy = dir.File("healthy.pcap");
    std::thread([&] {
        CaptureFile* other = CreatePCAPCapture(healthy.c_str());
        ASSERT_NE(other, nullptr);
        const std::vector<uint8_t> frame = Pattern(127, 0);
        AddPacketToPCAP802_15_4Capture(other, frame.data(), 127, 1, 1);
        DestroyPCAPCapture(other);
    }).join();
    EXPECT_EQ(ParseRaw(healthy).records.size(), 1u);
}

TEST_F(CaptureFileFullDisk, CreateGivesNullWhenTheHeaderCannotBeWrittenAndLeavesTheFile) {
    const std::string filler = disk + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    close(fd);

    const std::string path = disk + "/late.pcap";
    const size_t descriptorsBefore = OpenDescriptors();
    EXPECT_EQ(CreatePCAPCapture(path.c_str()), nullptr);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace
}  // namespace capfiletest
