// SPDX-License-Identifier: BSD-3-Clause
// Discovery on other threads while interfaces capture at full rate, and
// boards come and go meanwhile. Discovery and the deliveries share the
// registry lock: neither may lose, repeat or misnumber anything.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "interface_registry.h"
#include "load_expectations.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using namespace testbed;

constexpr int kCapturing = 3;
constexpr int kArriving = 4;  // boards plugged in during the run: rl3 to rl6

// Every name discovery ever listed, with the ID it came with.
class IdBook {
public:
    void Note(const InterfaceEntry* listed, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const InterfaceEntry& entry = listed[i];
            capbridge::InterfaceRecord* record = capbridge::FindInterfaceRecord(&entry);
            std::lock_guard<std::mutex> hold(mutex_);
            if (!record || std::string(record->name) != entry.name) ++mismatches_;
            const auto [known, added] = ids_.emplace(entry.name, entry.id);
            if (!added && known->second != entry.id) ++mismatches_;
            // A device registered by this very call came as a copy of its own.
            if (record && record->name != entry.name) std::free(entry.name);
        }
    }
    std::map<std::string, int32_t> Ids() {
        std::lock_guard<std::mutex> hold(mutex_);
        return ids_;
    }
    int Mismatches() {
        std::lock_guard<std::mutex> hold(mutex_);
        return mismatches_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, int32_t> ids_;
    int mismatches_ = 0;
};

TEST(DiscoveryUnderLoad, ListingsWhileInterfacesCaptureAndBoardsComeAndGo) {
    LiveLinks links(kCapturing);
    if (!links.available()) GTEST_SKIP() << links.error();
    ASSERT_TRUE(links.ok()) << links.error();
    IdBook book;
    std::atomic<int> listings{0};

    LoadOptions options;
    options.sending = 4s;
    options.duringSending = [&](std::chrono::steady_clock::time_point until) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> listers;
        for (int lister = 0; lister < 2; ++lister)
            listers.emplace_back([&, lister] {
                while (!stop) {
                    int32_t count = 0;
                    InterfaceEntry* listed = lister == 0 ? GetListOfQAVRNDISDevices(&count)
                                                         : GetListOfLumenvaleInterfaces(&count);
                    book.Note(listed, count);
                    std::free(listed);
                    ++listings;
                }
            });
        // Boards are plugged in one after another; two leave again.
        const auto step = (until - std::chrono::steady_clock::now()) / (kArriving + 3);
        for (int i = 0; i < kArriving; ++i) {
            std::this_thread::sleep_for(step);
            EXPECT_TRUE(links.MakeBoard(kCapturing + i));
        }
        std::this_thread::sleep_for(step);
        EXPECT_TRUE(links.Namespace().DeleteLink(BoardName(kCapturing)));
        EXPECT_TRUE(links.Namespace().DeleteLink(BoardName(kCapturing + 2)));
        std::this_thread::sleep_until(until);
        stop = true;
        for (std::thread& lister : listers) lister.join();
    };
    ExpectNothingLostInTheLibrary(RunLoad(links, options), kCapturing);

    EXPECT_GT(listings.load(), 20);
    EXPECT_EQ(book.Mismatches(), 0);
    // Each device registered once: the capturing ones first, the others in
    // the order they arrived, even those that left again.
    const std::map<std::string, int32_t> ids = book.Ids();
    ASSERT_EQ(ids.size(), size_t(kCapturing + kArriving));
    for (int i = 0; i < kCapturing + kArriving; ++i) {
        const auto found = ids.find(BoardName(i));
        ASSERT_NE(found, ids.end()) << i;
        EXPECT_EQ(found->second, i);
    }
    // A board that arrived during the run captures like the others.
    const InterfaceEntry arrived{nullptr, kCapturing + 1};
    EXPECT_EQ(OpenInterfaceToPCAP(&arrived), 1);
    EXPECT_EQ(CloseInterfaceToPCAP(&arrived), 1);
    const InterfaceEntry departed{nullptr, kCapturing};
    EXPECT_EQ(OpenInterfaceToPCAP(&departed), 0);
}

}  // namespace
}  // namespace reliability
