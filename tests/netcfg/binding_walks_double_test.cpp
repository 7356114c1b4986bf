// SPDX-License-Identifier: BSD-3-Clause
// The three binding walks against an in-memory double of the network
// configuration: there is no INetCfg here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "binding_store_double.h"
#include "list_contents.h"
#include "netcfg/binding_walks.h"

namespace {

using capbridge::CollectBindingsToDevice;
using capbridge::DisableBindingsToDevice;
using capbridge::RestoreBindingsToDevice;
using netcfgtest::BindingStoreDouble;
using netcfgtest::ComponentDouble;
using netcfgtest::ListContents;
using netcfgtest::OwnedTextList;
using netcfgtest::PathDouble;
using Events = std::vector<std::string>;

constexpr const char* kDevice = "USB\\VID_1CBE&PID_0104\\0001";
const std::string kToDevice = std::string("ms_tcpip->") + kDevice;

struct MatchCase {
    const char* title;
    // Null means that no device ID is known, which the walks treat differently from an empty one.
    const char* deviceId;
    std::optional<std::string> token;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.title; }

class PathMatchDouble : public ::testing::TestWithParam<MatchCase> {};

// The only path starts enabled, so it ends up disabled exactly when the token matches. The walk
// returns 1 either way, so its result does not tell whether something was found.
TEST_P(PathMatchDouble, MatchesOnTheLastElementOfTheToken) {
    const MatchCase& c = GetParam();
    BindingStoreDouble store({{"ms_tcpip", {{c.token, true}}}});
    OwnedTextList recording;

    EXPECT_EQ(DisableBindingsToDevice(store, c.deviceId, recording.Get(), 0), 1);

    EXPECT_EQ(store.components[0].paths[0].enabled, !c.matches);
    EXPECT_EQ(ListContents(recording.Get()), c.matches ? Events{"ms_tcpip"} : Events{});
    EXPECT_EQ(store.Count("commit"), c.matches ? 1 : 0);
    EXPECT_EQ(store.Alive(), 0);
}

// What counts is the text after the last "->", compared as a whole. In "ms_tcpip->x" plus the ID
// the last element begins with x, so it fails although it ends with the ID. A null ID matches
// nothing, not even an empty token, while an empty ID matches an empty last element, as in
// "ms_tcpip->".
const std::vector<MatchCase> kMatchCases = {
    {"AfterLastArrow", kDevice, std::string("ms_tcpip->") + kDevice, true},
    {"AfterSeveralArrows", kDevice, std::string("ms_pacer->ms_tcpip->") + kDevice, true},
    {"TokenWithoutArrowComparedWhole", kDevice, std::string(kDevice), true},
    {"TokenWithoutArrowLonger", kDevice, std::string(kDevice) + "x", false},
    {"DeviceNotLastElement", kDevice, std::string("ms_tcpip->") + kDevice + "->other", false},
    {"LastElementOnlyEndsWithId", kDevice, std::string("ms_tcpip->x") + kDevice, false},
    {"CaseSensitive", kDevice, "ms_tcpip->usb\\vid_1cbe&pid_0104\\0001", false},
    {"TokenCannotBeHad", kDevice, std::nullopt, false},
    {"NoDeviceId", nullptr, std::string("ms_tcpip->") + kDevice, false},
    {"NoDeviceIdEmptyToken", nullptr, std::string(""), false},
    {"EmptyIdMatchesEmptyToken", "", std::string(""), true},
    {"EmptyIdMatchesTrailingArrow", "", std::string("ms_tcpip->"), true},
    {"EmptyIdMissesOthers", "", std::string("ms_tcpip->x"), false},
};

INSTANTIATE_TEST_SUITE_P(Tokens, PathMatchDouble, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.title); });

struct OrderCase {
    const char* title;
    bool failOpen;
    bool grantLock;
    bool failClassListing;
    // The whole log in order, so an extra call fails the case just as a missing one does.
    Events events;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.title; }

class StoreOrderDouble : public ::testing::TestWithParam<OrderCase> {};

TEST_P(StoreOrderDouble, OpensLocksInitialisesAndClosesInOrder) {
    const OrderCase& c = GetParam();
    BindingStoreDouble store({{"ms_tcpip", {{kToDevice, true}}}});
    store.failOpen = c.failOpen;
    store.grantLock = c.grantLock;
    store.failClassListing = c.failClassListing;

    // Without a list to record into, the walk still disables and commits.
    EXPECT_EQ(DisableBindingsToDevice(store, kDevice, nullptr, 0), 1);

    EXPECT_EQ(store.events, c.events);
    EXPECT_EQ(store.Alive(), 0);
    // With no session opened there is no close either, and aliveAtClose keeps its initial -1.
    if (!c.failOpen) {
        EXPECT_EQ(store.aliveAtClose, 0);
    }
}

const std::string kDisable = "disable ms_tcpip " + kToDevice;

// A refused lock changes nothing in the sequence: the walk goes on to initialise, disable and
// commit. If the listing fails, the session is still closed, and the walk returns 1 in all of
// these cases.
const std::vector<OrderCase> kOrderCases = {
    {"Granted", false, true, false,
     {"open", "lock 5000 DisableALL", "initialize", "list", kDisable, "commit", "close"}},
    {"LockNotGrantedGoesOn", false, false, false,
     {"open", "lock 5000 DisableALL", "initialize", "list", kDisable, "commit", "close"}},
    {"ClassListingFails", false, true, true,
     {"open", "lock 5000 DisableALL", "initialize", "list", "close"}},
    {"LockNotGrantedAndClassListingFails", false, false, true,
     {"open", "lock 5000 DisableALL", "initialize", "list", "close"}},
    {"ConfigurationCannotBeCreated", true, true, false, {"open"}},
};

INSTANTIATE_TEST_SUITE_P(Failures, StoreOrderDouble, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.title); });

// Components the walk must pass over, between two that it changes.
std::vector<ComponentDouble> MixedComponents() {
    return {
        {"ms_tcpip", {{kToDevice, true}, {"ms_tcpip->other", true}}},
        {std::nullopt, {{kToDevice, true}}},                      // no ID
        {"ms_lltdio", {{kToDevice, true}}, false},                // no bindings interface
        {"ms_tcpip6", {{std::nullopt, true}, {std::string("ms_tcpip6->") + kDevice, true}}},
        {"ms_pacer", {{std::string("ms_pacer->") + kDevice, false}}},
    };
}

TEST(BindingWalkDouble, ReleasesEveryObjectAlsoOfPassedOverComponents) {
    for (int walk = 0; walk < 4; ++walk) {
        SCOPED_TRACE(walk);
        // A fresh store for each walk, because the counters only ever grow.
        BindingStoreDouble store(MixedComponents());
        OwnedTextList list;
        if (walk == 0) DisableBindingsToDevice(store, kDevice, list.Get(), 0);
        if (walk == 1) DisableBindingsToDevice(store, kDevice, list.Get(), 1);
        if (walk == 2) RestoreBindingsToDevice(store, kDevice, nullptr);
        if (walk == 3) CollectBindingsToDevice(store, kDevice, list.Get());

        EXPECT_EQ(store.handedOut["session"], 1);
        EXPECT_EQ(store.handedOut["components"], 1);
        // All five are fetched, since a component's ID and bindings can only be asked for once it
        // is in hand.
        EXPECT_EQ(store.handedOut["component"], 5);
        // Lists of paths only for components with an ID and bindings, and not
        // for IPv6 when it is skipped.
        EXPECT_EQ(store.handedOut["paths"], walk == 1 ? 2 : 3);
        // ms_tcpip has two paths, ms_tcpip6 two and ms_pacer one, which makes five. Skipping IPv6
        // drops one list and its two paths, leaving two lists and three paths.
        EXPECT_EQ(store.handedOut["path"], walk == 1 ? 3 : 5);
        EXPECT_EQ(store.released, store.handedOut);
        // Everything else must be gone before the session closes, not merely by the end of the
        // walk.
        EXPECT_EQ(store.aliveAtClose, 0);
    }
}

TEST(BindingWalkDouble, DisableCommitsEachChangeOnItsOwn) {
    BindingStoreDouble store(MixedComponents());
    DisableBindingsToDevice(store, kDevice, nullptr, 0);

    // ms_pacer appears although its path was already off: a matching path is switched without
    // regard to its present state.
    const Events changes = {kDisable, "disable ms_tcpip6 ms_tcpip6->" + std::string(kDevice),
                            "disable ms_pacer ms_pacer->" + std::string(kDevice)};
    EXPECT_EQ(store.Changes(), changes);
    EXPECT_EQ(store.Count("commit"), 3);
    for (std::size_t i = 0; i < store.events.size(); ++i)
        if (store.events[i].rfind("disable ", 0) == 0) {
            EXPECT_EQ(store.events.at(i + 1), "commit");
        }
    EXPECT_TRUE(store.components[0].paths[1].enabled) << "a path to another adapter is left alone";
    EXPECT_TRUE(store.components[1].paths[0].enabled) << "a component without ID is left alone";
    EXPECT_TRUE(store.components[2].paths[0].enabled) << "a component without bindings is left alone";
}

// The walk also disables the path of ms_pacer, but since it was off before, the component is not
// recorded and a later restore will not turn it on.
TEST(BindingWalkDouble, DisableRecordsComponentsOfEnabledPathsOnly) {
    BindingStoreDouble store(MixedComponents());
    OwnedTextList recording;
    DisableBindingsToDevice(store, kDevice, recording.Get(), 0);
    EXPECT_EQ(ListContents(recording.Get()), (Events{"ms_tcpip", "ms_tcpip6"}));
}

// The flag is compared with 1 and not tested for being non-zero, so 2 and -1 act like 0. When IPv6
// is skipped it is neither disabled nor recorded.
TEST(BindingWalkDouble, SkipIPv6OnlyWhenTheFlagIsOne) {
    for (int32_t skip : {0, 1, 2, -1}) {
        SCOPED_TRACE(skip);
        BindingStoreDouble store(MixedComponents());
        OwnedTextList recording;
        DisableBindingsToDevice(store, kDevice, recording.Get(), skip);
        EXPECT_EQ(store.components[3].paths[1].enabled, skip == 1);
        EXPECT_EQ(ListContents(recording.Get()),
                  skip == 1 ? Events{"ms_tcpip"} : (Events{"ms_tcpip", "ms_tcpip6"}));
    }
}

TEST(BindingWalkDouble, RestoreWithoutListEnablesEveryMatchingPath) {
    BindingStoreDouble store(MixedComponents());
    // Everything is off and the log still empty, so the three changes counted below all come from
    // the restore.
    store.SetAll(false);
    RestoreBindingsToDevice(store, kDevice, nullptr);

    EXPECT_EQ(store.Changes().size(), 3u);
    EXPECT_EQ(store.Count("commit"), 3);
    EXPECT_TRUE(store.components[0].paths[0].enabled);
    EXPECT_FALSE(store.components[0].paths[1].enabled);
    EXPECT_TRUE(store.components[3].paths[1].enabled);
    EXPECT_TRUE(store.components[4].paths[0].enabled);
}

TEST(BindingWalkDouble, RestoreWithListEnablesOnlyTheListedComponents) {
    BindingStoreDouble store(MixedComponents());
    store.SetAll(false);
    OwnedTextList recorded;
    // The list holds a component without bindings, an ID in the wrong case and a duplicate, in an
    // order unlike the store's.
    for (const char* id : {"ms_lltdio", "MS_TCPIP6", "ms_pacer", "ms_tcpip", "ms_tcpip"})
        recorded.Add(id);
    RestoreBindingsToDevice(store, kDevice, recorded.Get());

    // The order is the store's, not the list's, and the ID listed twice is enabled once. ms_lltdio
    // is listed but offers no paths to enable.
    EXPECT_EQ(store.Changes(), (Events{"enable ms_tcpip " + kToDevice,
                                       "enable ms_pacer ms_pacer->" + std::string(kDevice)}));
    EXPECT_EQ(store.Count("commit"), 2);
    EXPECT_FALSE(store.components[3].paths[1].enabled) << "IDs are compared case-sensitively";
    EXPECT_EQ(ListContents(recorded.Get()).size(), 5u) << "the record is not changed";
}

TEST(BindingWalkDouble, CollectChangesNothing) {
    BindingStoreDouble store(MixedComponents());
    // A second component with an ID already present shows that the list is not freed of duplicates
    // across components: ms_tcpip is collected twice. ms_pacer is absent because its path is
    // disabled.
    store.components.push_back({"ms_tcpip", {{std::string("x->") + kDevice, true}}});
    OwnedTextList list;
    CollectBindingsToDevice(store, kDevice, list.Get());

    EXPECT_EQ(ListContents(list.Get()), (Events{"ms_tcpip", "ms_tcpip6", "ms_tcpip"}));
    EXPECT_TRUE(store.Changes().empty());
    EXPECT_EQ(store.Count("commit"), 0);
    EXPECT_EQ(store.Count("lock 5000 DisableALL"), 1) << "the lock is taken although nothing changes";
}

TEST(BindingWalkDouble, CollectIntoNoListIsHarmless) {
    BindingStoreDouble store(MixedComponents());
    // A null list is accepted, and the objects of the walk are still released.
    EXPECT_EQ(CollectBindingsToDevice(store, kDevice, nullptr), 1);
    EXPECT_EQ(store.Alive(), 0);
}

}  // namespace
