// SPDX-License-Identifier: BSD-3-Clause
// Discovery and the interface registry on real tap devices of the test's own
// namespace. The descriptions come from the device-list decorator, not from
// interface aliases: these cases need descriptions that libpcap itself
// reports (which decide over an alias) and a device list that fails.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capbridge.h"
#include "discovery_listing.h"
#include "interface_registry.h"
#include "live_links_test.h"
#include "pcap_decorator.h"

namespace {

using capbridge::FindInterfaceRecord;

constexpr const char* kRndis = testbed::kBoardDescription;
constexpr const char* kTap = testbed::kTapAdapterDescription;

// The devices of libpcap's list that carry the description, in list order.
std::vector<std::string> DevicesDescribedAs(const char* description) {
    std::vector<std::string> names;
    char errorText[PCAP_ERRBUF_SIZE];
    pcap_if_t* devices = nullptr;
    if (pcap_findalldevs(&devices, errorText) != 0) return names;
    for (pcap_if_t* d = devices; d; d = d->next)
        if (d->description && std::strcmp(d->description, description) == 0)
            names.emplace_back(d->name);
    pcap_freealldevs(devices);
    return names;
}

class Discovery : public testbed::LiveLinksTest {
protected:
    void SetUp() override {
        SetUpLinks(0);
        if (!LinksReady()) return;
        const std::pair<const char*, const char*> taps[] = {
            {"rndisa", kRndis},
            {"rndisb", kRndis},
            {"tapwin", kTap},
            {"nearmiss1", "QAV RNDIS PORT "},
            {"nearmiss2", " QAV RNDIS PORT"},
            {"nearmiss3", " QAV RNDIS PORT  "},
            {"nearmiss4", "TAP-Windows Adapter V9 "},
            {"bare", ""},
        };
        for (const auto& [name, description] : taps) {
            ASSERT_TRUE(links_->MakeTap(name)) << name;
            if (*description)
                pcap_decorator::SetDescription(name, description);
            else
                pcap_decorator::RemoveDescription(name);
        }
    }
    void TearDown() override {
        pcap_decorator::Clear();
        LiveLinksTest::TearDown();
    }
};

TEST_F(Discovery, ListsExactDescriptionsNumberedInListOrderAndStableAcrossCalls) {
    const std::vector<std::string> rndis = DevicesDescribedAs(kRndis);
    ASSERT_EQ(rndis.size(), 2u);

    const Listing first = List(GetListOfQAVRNDISDevices);
    ASSERT_FALSE(first.null);
    ASSERT_EQ(first.count, 2);
    EXPECT_EQ(first.Names(), rndis);  // near misses and the bare device are not listed
    EXPECT_EQ(first.entries[0].id, 0);
    EXPECT_EQ(first.entries[1].id, 1);

    const Listing second = List(GetListOfQAVRNDISDevices);
    ASSERT_EQ(second.count, 2);
    for (int i = 0; i < 2; ++i) {
        capbridge::InterfaceRecord* record = FindInterfaceRecord(&second.entries[i]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(second.entries[i].id, first.entries[i].id);
        // A known device hands out the registry's own string; a new one got a copy.
        EXPECT_EQ(second.entries[i].name, record->name);
        EXPECT_NE(first.entries[i].name, record->name);
        EXPECT_STREQ(second.entries[i].name, first.entries[i].name);
    }

    // One numbering for both kinds: the TAP adapter follows the two ports.
    const Listing taps = List(GetListOfLumenvaleInterfaces);
    ASSERT_EQ(taps.count, 1);
    EXPECT_STREQ(taps.entries[0].name, "tapwin");
    EXPECT_EQ(taps.entries[0].id, 2);

    FreeNewNames(first);
    FreeNewNames(taps);
}

TEST_F(Discovery, NothingSelectedOrEnumerationFailingGivesNullAndZero) {
    pcap_decorator::SetDescription("rndisa", "something else");
    pcap_decorator::SetDescription("rndisb", "something else");
    const Listing none = List(GetListOfQAVRNDISDevices, 77);
    EXPECT_TRUE(none.null);
    EXPECT_EQ(none.count, 0);

    pcap_decorator::FailNextEnumerations(1);
    const Listing failed = List(GetListOfLumenvaleInterfaces, 5);
    EXPECT_TRUE(failed.null);
    EXPECT_EQ(failed.count, 0);

    // No count pointer: the array's length could not be told, so nothing is listed or registered.
    pcap_decorator::SetDescription("rndisa", kRndis);
    EXPECT_EQ(GetListOfQAVRNDISDevices(nullptr), nullptr);
    const InterfaceEntry first{nullptr, 0};
    EXPECT_EQ(FindInterfaceRecord(&first), nullptr);
}

TEST_F(Discovery, EntriesResolveByIdOnlyAndNumberingRestartsAfterReinitialisation) {
    InterfaceEntry stranger{const_cast<char*>("no-such-device"), 0};
    EXPECT_EQ(FindInterfaceRecord(&stranger), nullptr);  // empty registry
    EXPECT_EQ(FindInterfaceRecord(nullptr), nullptr);

    const Listing taps = List(GetListOfLumenvaleInterfaces);
    ASSERT_EQ(taps.count, 1);
    EXPECT_EQ(taps.entries[0].id, 0);
    capbridge::InterfaceRecord* record = FindInterfaceRecord(&stranger);  // other name, same id
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "tapwin");
    InterfaceEntry unknownId{taps.entries[0].name, 41};
    EXPECT_EQ(FindInterfaceRecord(&unknownId), nullptr);

    const Listing again = List(GetListOfLumenvaleInterfaces);
    const char* registryName = again.entries[0].name;
    DestroyPCAPAccess();
    EXPECT_STREQ(registryName, "tapwin");  // names handed out outlive the teardown
    EXPECT_STREQ(taps.entries[0].name, "tapwin");

    InitializePCAPAccess();
    EXPECT_EQ(FindInterfaceRecord(&taps.entries[0]), nullptr);
    const Listing ports = List(GetListOfQAVRNDISDevices);
    ASSERT_EQ(ports.count, 2);
    EXPECT_EQ(ports.entries[0].id, 0);  // numbering starts again
    // An entry kept from before now resolves to whichever record bears its id.
    record = FindInterfaceRecord(&taps.entries[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, ports.entries[0].name);

    FreeNewNames(taps);
    FreeNewNames(ports);
}

// Fails the allocation of every second record block.
void* EverySecondBlockFails(size_t count, size_t size) {
    static std::atomic<int> calls{0};
    return calls++ % 2 ? nullptr : std::calloc(count, size);
}

TEST_F(Discovery, ADeviceWhoseRecordCannotBeAllocatedIsLeftOutNotMisnumbered) {
    const capbridge::BlockAllocator previous = capbridge::SetRecordAllocator(&EverySecondBlockFails);
    const Listing partial = List(GetListOfQAVRNDISDevices);
    capbridge::SetRecordAllocator(previous);

    ASSERT_EQ(partial.count, 1);  // the second port is left out, not listed empty
    const std::vector<std::string> rndis = DevicesDescribedAs(kRndis);
    EXPECT_STREQ(partial.entries[0].name, rndis[0].c_str());
    EXPECT_EQ(partial.entries[0].id, 0);

    // The next listing registers the missing port with the next free ID.
    const Listing full = List(GetListOfQAVRNDISDevices);
    ASSERT_EQ(full.count, 2);
    EXPECT_EQ(full.entries[1].id, 1);
    for (const auto& entry : full.entries) {
        capbridge::InterfaceRecord* record = FindInterfaceRecord(&entry);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, entry.name);
    }
    FreeNewNames(partial);
    FreeNewNames(full);
}

TEST(DiscoveryWithoutInitialisation, FailsCleanly) {
    DestroyPCAPAccess();  // harmless when nothing is set up
    int32_t count = 9;
    EXPECT_EQ(GetListOfQAVRNDISDevices(&count), nullptr);
    EXPECT_EQ(count, 0);
    InterfaceEntry entry{nullptr, 0};
    EXPECT_EQ(FindInterfaceRecord(&entry), nullptr);
}

TEST_F(Discovery, ConcurrentDiscoveriesRegisterEachDeviceOnce) {
    for (int round = 0; round < 20; ++round) {
        DestroyPCAPAccess();
        InitializePCAPAccess();
        std::vector<Listing> results(4);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < results.size(); ++t)
            threads.emplace_back([&results, t] {
                results[t] = List(t % 2 ? GetListOfLumenvaleInterfaces : GetListOfQAVRNDISDevices);
            });
        for (auto& thread : threads) thread.join();

        std::set<int32_t> ids;
        std::set<std::string> names;
        for (ListWalk walk(capbridge::RegistryList()); walk.HasNext(); walk.Next()) {
            auto* record = static_cast<capbridge::InterfaceRecord*>(walk.Data());
            ids.insert(record->id);
            names.insert(record->name);
        }
        EXPECT_EQ(ids, (std::set<int32_t>{0, 1, 2}));
        EXPECT_EQ(names, (std::set<std::string>{"rndisa", "rndisb", "tapwin"}));
        for (const Listing& listing : results) {
            for (const auto& entry : listing.entries) {
                capbridge::InterfaceRecord* record = FindInterfaceRecord(&entry);
                ASSERT_NE(record, nullptr);
                EXPECT_STREQ(record->name, entry.name);  // never another device's record
            }
            FreeNewNames(listing);
        }
    }
}

}  // namespace
