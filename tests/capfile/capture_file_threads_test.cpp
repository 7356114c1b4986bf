// SPDX-License-Identifier: BSD-3-Clause
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capbridge.h"
#include "capture_file.h"
#include "capture_file_reader.h"
#include "record_frames.h"
#include "temp_dir.h"

namespace capfiletest {
namespace {

using testbed::TempDir;

// Holds every thread back until all have started, so that their calls overlap.
class StartLine {
public:
    // The count must equal the number of threads that call Arrive. With fewer callers, those that
    // did arrive would spin forever.
    explicit StartLine(int threads) : waiting_(threads) {}
    // Each thread counts itself off and then yields until the count is zero. Of 8 threads, the
    // first seven leave it at 7 down to 1 and wait, and the eighth releases them all. The count is
    // never raised again, so an object serves for one start only.
    void Arrive() {
        waiting_.fetch_sub(1);
        while (waiting_.load() > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> waiting_;
};

// A frame that names its writer and its place: writer, sequence number (4
// bytes), then filler derived from both, 0 to 300 bytes long in all.
std::vector<uint8_t> TaggedFrame(uint8_t writer, uint32_t sequence) {
    // Writer 2 with sequence 10 gives 370 + 22 = 392, and 392 % 301 = 91 bytes. Writer 0 with
    // sequence 0 gives an empty frame, so zero-length records are part of the mix.
    const size_t length = (sequence * 37u + writer * 11u) % 301u;
    std::vector<uint8_t> frame = Pattern(length, static_cast<uint8_t>(writer * 31 + sequence));
    const uint8_t tag[5] = {writer, static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8),
                            static_cast<uint8_t>(sequence >> 16), static_cast<uint8_t>(sequence >> 24)};
    // Frames under 5 bytes carry only the start of the tag: 3 bytes hold the writer and the low 16
    // bits of the sequence. An empty vector is skipped because its data() may be null, which
    // memcpy does not allow.
    if (!frame.empty()) std::memcpy(frame.data(), tag, std::min(frame.size(), sizeof tag));
    return frame;
}

// Runs first in its process under ctest, where each test gets a process of its own.
TEST(CaptureFileThreads, FirstCreatesAtTheSameTimeShareOneLock) {
    constexpr int kThreads = 8;
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    StartLine start(kThreads);
    // Both vectors get their full size before the threads start, and each thread writes only its
    // own slot, so they need no lock. The joins make the values visible to the main thread.
    std::vector<LockHandle> seen(kThreads, nullptr);
    std::vector<CaptureFile*> files(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::string path = dir.File("first" + std::to_string(i) + ".pcap");
            start.Arrive();
            // Every other thread fails its create: the lock must come of it all the same.
            files[i] = CreatePCAPCapture(i % 2 ? nullptr : path.c_str());
            seen[i] = capbridge::CaptureFileLock();
        });
    }
    for (std::thread& thread : threads) thread.join();

    ASSERT_NE(seen[0], nullptr);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
        // Odd threads passed a null path and must hold no file; even threads must hold one.
        EXPECT_EQ(files[i] == nullptr, i % 2 == 1) << "thread " << i;
        // The null entries of the odd threads go in as well, as destroying null does nothing.
        DestroyPCAPCapture(files[i]);
    }
    // A create made after the race must find the existing lock rather than put a new one in its
    // place.
    CaptureFile* later = CreatePCAPCapture(dir.File("later.pcap").c_str());
    EXPECT_EQ(capbridge::CaptureFileLock(), seen[0]);
    DestroyPCAPCapture(later);
}

TEST(CaptureFileThreads, WritersOnSeveralFilesKeepEveryRecordWhole) {
    constexpr int kFiles = 3;
    constexpr int kWritersPerFile = 3;
    constexpr int kWriters = kFiles * kWritersPerFile;
    constexpr uint32_t kRecordsPerWriter = 4000;
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<CaptureFile*> files;
    // All files are opened before a writer starts, so the threads only read this vector.
    for (int f = 0; f < kFiles; ++f) {
        files.push_back(CreatePCAPCapture(dir.File("shared" + std::to_string(f) + ".pcap").c_str()));
        ASSERT_NE(files.back(), nullptr);
    }

    StartLine start(kWriters);
    std::atomic<int> nonZeroResults{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            // Writers 0, 3 and 6 share file 0, writers 1, 4 and 7 share file 1, and so on. Calls
            // thus compete both within one file and across files.
            CaptureFile* file = files[w % kFiles];
            start.Arrive();
            for (uint32_t s = 0; s < kRecordsPerWriter; ++s) {
                const std::vector<uint8_t> frame = TaggedFrame(static_cast<uint8_t>(w), s);
                // The writer goes in as the seconds and the sequence as the microseconds, so a
                // record can be traced to its source even when its frame is too short for the tag.
                if (AddPacketToPCAP802_15_4Capture(file, frame.data(),
                                                   static_cast<int32_t>(frame.size()), w, s) != 0)
                    nonZeroResults.fetch_add(1);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    // Destroying has to wait for every writer to be joined, since three threads use each file.
    for (CaptureFile* file : files) DestroyPCAPCapture(file);
    EXPECT_EQ(nonZeroResults.load(), 0);

    for (int f = 0; f < kFiles; ++f) {
        const std::string path = dir.File("shared" + std::to_string(f) + ".pcap");
        const RawCapture raw = ParseRaw(path);
        EXPECT_EQ(raw.trailingBytes, 0u) << path;
        // 3 writers of 4000 records make 12000 in each file.
        ASSERT_EQ(raw.records.size(), kWritersPerFile * kRecordsPerWriter) << path;
        // Each writer's records arrive whole and in the order it wrote them.
        std::vector<uint32_t> next(kWriters, 0);
        for (const Record& record : raw.records) {
            const uint32_t writer = record.seconds;
            // Checked first because writer is used as an index into next below.
            ASSERT_LT(writer, static_cast<uint32_t>(kWriters)) << path;
            // A record in the wrong file would show here: writer 4 belongs in file 1, as 4 % 3 =
            // 1.
            ASSERT_EQ(writer % kFiles, static_cast<uint32_t>(f)) << path;
            // next holds the sequence number due from each writer. A lost, repeated, reordered or
            // torn record differs from the frame rebuilt for that number, while the interleaving
            // of different writers is left free.
            ASSERT_EQ(record, Expected(TaggedFrame(static_cast<uint8_t>(writer), next[writer]),
                                       writer, next[writer]))
                << path << " writer " << writer;
            ++next[writer];
        }
        const Capture capture = ReadWithLibpcap(path);
        EXPECT_EQ(capture.error, "") << path;
        EXPECT_EQ(capture.records, raw.records) << path;
    }
}

// Here no file is shared: the names contain both thread and round, giving 6 * 20 = 120 separate
// files. What overlaps is one thread's create or destroy with the writes of others.
TEST(CaptureFileThreads, CreateWriteDestroyOnManyThreadsAtOnce) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 20;
    constexpr uint32_t kRecords = 50;
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    StartLine start(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.Arrive();
            for (int round = 0; round < kRounds; ++round) {
                const std::string path =
                    dir.File("cycle" + std::to_string(t) + "_" + std::to_string(round) + ".pcap");
                CaptureFile* file = CreatePCAPCapture(path.c_str());
                if (!file) {
                    failures.fetch_add(1);
                    // Later rounds still run after a failed create; the counter reports it once
                    // the threads are joined.
                    continue;
                }
                for (uint32_t s = 0; s < kRecords; ++s) {
                    const std::vector<uint8_t> frame = TaggedFrame(static_cast<uint8_t>(t), s);
                    AddPacketToPCAP802_15_4Capture(file, frame.data(),
                                                   static_cast<int32_t>(frame.size()), t, s);
                }
                DestroyPCAPCapture(file);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);

    for (int t = 0; t < kThreads; ++t) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string path =
                dir.File("cycle" + std::to_string(t) + "_" + std::to_string(round) + ".pcap");
            const RawCapture raw = ParseRaw(path);
            // Fatal, because the loop below indexes the records up to kRecords. With a single
            // writer per file, the order must match exactly.
            ASSERT_EQ(raw.records.size(), kRecords) << path;
            for (uint32_t s = 0; s < kRecords; ++s)
                ASSERT_EQ(raw.records[s], Expected(TaggedFrame(static_cast<uint8_t>(t), s), t, s))
                    << path;
        }
    }
}

}  // namespace
}  // namespace capfiletest
