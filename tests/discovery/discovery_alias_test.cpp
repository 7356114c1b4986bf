// SPDX-License-Identifier: BSD-3-Clause
// Discovery on Linux by what the system tells about a device: real taps and
// veths of the test's own namespace with real interface aliases, and a board's
// USB interface string from a laid-out sysfs tree (a test double).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <sched.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "discovery_listing.h"
#include "live_links_test.h"
#include "pcap_decorator.h"
#include "sysfs_description.h"
#include "usb_sysfs_tree_double.h"

namespace {

using capbridge::FindInterfaceRecord;

// Checks which devices each discovery call selects when the text comes from an interface alias, a
// USB interface string or libpcap's own description. The tests create devices, set their texts,
// run a discovery function through List and compare names and ids. Registered devices outlive a
// single call, so the ids depend on the order of discoveries within a test. Name copies handed out
// at a first discovery are released with FreeNewNames at the end.
constexpr const char* kRndis = testbed::kBoardDescription;
constexpr const char* kTap = testbed::kTapAdapterDescription;

// The named devices in the order of libpcap's device list.
std::vector<std::string> InListOrder(const std::set<std::string>& wanted) {
    // Listings follow libpcap's order, which need not be the order of creation, so the expectation
    // comes from a fresh enumeration and not from the set.
    std::vector<std::string> names;
    char errorText[PCAP_ERRBUF_SIZE];
    pcap_if_t* devices = nullptr;
    if (pcap_findalldevs(&devices, errorText) != 0) return names;
    for (pcap_if_t* d = devices; d; d = d->next)
        if (wanted.count(d->name)) names.emplace_back(d->name);
    pcap_freealldevs(devices);
    return names;
}

class DiscoveryByAlias : public testbed::LiveLinksTest {
protected:
    void SetUp() override { SetUpLinks(0); }
    void TearDown() override {
        // Descriptions set on the decorator do not belong to the fixture object, so they are
        // dropped here before the next test.
        pcap_decorator::Clear();
        LiveLinksTest::TearDown();
    }

    void AddAliasedTap(const std::string& name, const std::string& alias) {
        ASSERT_TRUE(links_->MakeTap(name, alias)) << name;
    }
    testbed::TestNamespace& Namespace() { return links_->Namespace(); }
};

TEST_F(DiscoveryByAlias, ExactTextsSelectedNearMissesNotOneNumberingForBothKinds) {
    AddAliasedTap("porta", kRndis);
    ASSERT_TRUE(Namespace().AddVeth("portb", "portbpeer"));
    ASSERT_TRUE(Namespace().SetAlias("portb", kRndis));
    AddAliasedTap("tapwin", kTap);
    // Each text is a small step away from a wanted one: a blank missing, added or doubled, a tab,
    // other letter case, or a character cut or appended. Trimming, case folding or prefix matching
    // would list some of them.
    const char* nearMisses[] = {
        "QAV RNDIS PORT ",  " QAV RNDIS PORT",         " QAV RNDIS PORT  ", "  QAV RNDIS PORT ",
        " qav rndis port ", " QAV RNDIS POR",          " QAV  RNDIS PORT ", "\tQAV RNDIS PORT ",
        "TAP-Windows Adapter V", "TAP-Windows Adapter V9 ", " TAP-Windows Adapter V9",
        "tap-windows adapter v9", "TAP-Windows Adapter V90",
    };
    int n = 0;
    for (const char* alias : nearMisses) AddAliasedTap("miss" + std::to_string(n++), alias);
    ASSERT_TRUE(Namespace().AddTap("bare"));

    const Listing ports = List(GetListOfQAVRNDISDevices);
    ASSERT_FALSE(ports.null);
    EXPECT_EQ(ports.Names(), InListOrder({"porta", "portb"}));
    ASSERT_EQ(ports.count, 2);
    EXPECT_EQ(ports.entries[0].id, 0);
    EXPECT_EQ(ports.entries[1].id, 1);

    const Listing taps = List(GetListOfLumenvaleInterfaces);
    ASSERT_EQ(taps.count, 1);
    EXPECT_STREQ(taps.entries[0].name, "tapwin");
    // The two ports took ids 0 and 1 above, so the adapter, registered third, gets 2.
    EXPECT_EQ(taps.entries[0].id, 2);

    FreeNewNames(ports);
    FreeNewNames(taps);
}

TEST_F(DiscoveryByAlias, ALibpcapDescriptionDecidesAloneWhereOneIsGiven) {
    AddAliasedTap("described", kRndis);
    AddAliasedTap("otherwise", kRndis);
    // The decorator stands in for a device libpcap itself describes; an alias cannot.
    pcap_decorator::SetDescription("described", kTap);
    pcap_decorator::SetDescription("otherwise", "Some Ethernet Card");

    // Both aliases name a port, yet no port is listed: one device now counts as a TAP adapter and
    // the other as neither kind.
    const Listing ports = List(GetListOfQAVRNDISDevices);
    EXPECT_TRUE(ports.null);
    EXPECT_EQ(ports.count, 0);
    const Listing taps = List(GetListOfLumenvaleInterfaces);
    EXPECT_EQ(taps.Names(), std::vector<std::string>{"described"});
    FreeNewNames(taps);
}

TEST_F(DiscoveryByAlias, AnAliasChangedOrRemovedKeepsTheRecordAndItsId) {
    AddAliasedTap("porta", kRndis);
    AddAliasedTap("tapwin", kTap);
    const Listing first = List(GetListOfQAVRNDISDevices);
    ASSERT_EQ(first.count, 1);
    // Copied out of the listing so that the same id can be looked up after each alias change.
    const InterfaceEntry porta = first.entries[0];
    capbridge::InterfaceRecord* record = FindInterfaceRecord(&porta);
    ASSERT_NE(record, nullptr);

    ASSERT_TRUE(Namespace().SetAlias("porta", kTap));
    // Selection is made anew on each call, so porta leaves this list at once, while its
    // registration stays.
    EXPECT_TRUE(List(GetListOfQAVRNDISDevices).null);
    const Listing taps = List(GetListOfLumenvaleInterfaces);
    ASSERT_EQ(taps.count, 2);
    const InterfaceEntry* moved = taps.Find("porta");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->id, porta.id);
    EXPECT_EQ(moved->name, record->name);  // known: the registry's own string
    // tapwin is first registered by this second discovery, so it takes the id after porta's.
    EXPECT_EQ(taps.Find("tapwin")->id, porta.id + 1);

    ASSERT_TRUE(Namespace().SetAlias("porta", ""));
    EXPECT_EQ(List(GetListOfLumenvaleInterfaces).Names(), std::vector<std::string>{"tapwin"});
    EXPECT_TRUE(List(GetListOfQAVRNDISDevices).null);
    EXPECT_EQ(FindInterfaceRecord(&porta), record);  // not listed, still registered

    ASSERT_TRUE(Namespace().SetAlias("porta", kRndis));
    const Listing back = List(GetListOfQAVRNDISDevices);
    ASSERT_EQ(back.count, 1);
    EXPECT_EQ(back.entries[0].id, porta.id);
    EXPECT_EQ(back.entries[0].name, record->name);

    // Only the first listing of a device holds a copy: porta's is in first and tapwin's in taps.
    // The porta entry in taps points to the registry's string and is skipped.
    FreeNewNames(first);
    FreeNewNames(taps);
}

// A real device of libpcap's list, described by a laid-out tree of a board's
// USB interface under the same name.
TEST_F(DiscoveryByAlias, ABoardIsFoundByItsUsbInterfaceStringAndAnAliasOverridesIt) {
    UsbSysfsTreeDouble tree;
    tree.AddUsbNetDevice("usb0", 1, std::string(kRndis) + "\n", "");
    tree.AddUsbNetDevice("usb1", 2, std::string(kRndis) + "\n", std::string(kTap) + "\n");
    tree.AddUsbNetDevice("usb2", 3, "RNDIS\n", "");
    for (const char* name : {"usb0", "usb1", "usb2"}) {
        ASSERT_TRUE(Namespace().AddTap(name)) << name;
        tree.CopyIdentity(name);
    }
    const char* previous = capbridge::SetSysfsRoot(tree.root().c_str());

    const Listing ports = List(GetListOfQAVRNDISDevices);
    const Listing taps = List(GetListOfLumenvaleInterfaces);
    capbridge::SetSysfsRoot(previous);

    EXPECT_EQ(ports.Names(), std::vector<std::string>{"usb0"});
    EXPECT_EQ(taps.Names(), std::vector<std::string>{"usb1"});
    FreeNewNames(ports);
    FreeNewNames(taps);
}

// /sys shows the network namespace that mounted it: a thread that entered
// another one (as `nsenter --net` does) still sees the first one's devices
// there, a same-named one among them. The marks are this namespace's own.
TEST_F(DiscoveryByAlias, MarksAreThisNamespacesNotThoseOfTheNamespaceSysShows) {
    ASSERT_TRUE(Namespace().AddTap("same"));
    AddAliasedTap("own", kRndis);
    const int here = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(here, 0);
    {
        // Entered, with its own sysfs on /sys.
        testbed::TestNamespace elsewhere;
        ASSERT_TRUE(elsewhere.ok());
        // The first device after lo in both: the same ifindex, marked there only.
        ASSERT_TRUE(elsewhere.AddTap("same"));
        ASSERT_TRUE(elsewhere.SetAlias("same", kRndis));
        ASSERT_TRUE(elsewhere.AddTap("own"));
        ASSERT_TRUE(elsewhere.AddTap("there"));
        ASSERT_TRUE(elsewhere.SetAlias("there", kRndis));
        // Back in this network namespace, with the other one's /sys.
        ASSERT_EQ(setns(here, CLONE_NEWNET), 0);
        close(here);

        const Listing ports = List(GetListOfQAVRNDISDevices);
        EXPECT_EQ(ports.Names(), std::vector<std::string>{"own"});
        FreeNewNames(ports);
    }
}

}  // namespace
