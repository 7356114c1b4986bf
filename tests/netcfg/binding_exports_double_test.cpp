// SPDX-License-Identifier: BSD-3-Clause
// The four binding exports on records of the interface registry, reading the
// adapter from a registry double and switching bindings in a binding store
// double: neither the Windows registry nor INetCfg exists here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "binding_store_double.h"
#include "capbridge.h"
#include "interface_registry.h"
#include "list_contents.h"
#include "registry_store_double.h"

namespace {

using capbridge::FindInterfaceRecord;
using capbridge::InterfaceRecord;
using netcfgtest::BindingStoreDouble;
using netcfgtest::ComponentDouble;
using netcfgtest::Dword;
using netcfgtest::ListContents;
using netcfgtest::RegistryStoreDouble;
using netcfgtest::Sz;
using Texts = std::vector<std::string>;

// The registry entry and the board's name are both built from this one spelling, because the
// lookup compares GUIDs case-sensitively: the same GUID in lower case is not found, as a later
// case shows.
constexpr const char* kGuid = "{8E5F2B1C-0A3D-4C6E-9B7F-1A2B3C4D5E6F}";
constexpr const char* kDevice = "USB\\VID_1CBE&PID_0104\\0001";
const std::string kClass =
    "SYSTEM\\ControlSet001\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
const std::string kBoardName = std::string("\\Device\\NPF_") + kGuid;

// Puts the board last in the token, which is the element the walks compare.
// To("ms_pacer->ms_wanarp") therefore still leads to the board, through one more layer.
std::string To(const char* component) { return std::string(component) + "->" + kDevice; }

// Flattened enabled flags, in this order: tcpip to the board, tcpip to
// another adapter, tcpip6, pacer's two paths, lltdio.
using States = std::vector<bool>;

// Reads s[0] to s[5] without a bounds check, so the caller must pass six flags. Their order has to
// stay that of the nested lists, since StatesOf flattens the store in just that order.
std::vector<ComponentDouble> Components(const States& s) {
    return {
        {"ms_tcpip", {{To("ms_tcpip"), s[0]}, {"ms_tcpip->PCI\\VEN_8086&DEV_1533\\0002", s[1]}}},
        {"ms_tcpip6", {{To("ms_tcpip6"), s[2]}}},
        {"ms_pacer", {{To("ms_pacer"), s[3]}, {To("ms_pacer->ms_wanarp"), s[4]}}},
        {"ms_lltdio", {{To("ms_lltdio"), s[5]}}},
    };
}

States StatesOf(const BindingStoreDouble& store) {
    States states;
    for (const auto& component : store.components)
        for (const auto& path : component.paths) states.push_back(path.enabled);
    return states;
}

// An initialised interface registry with one board, and both stores swapped
// for doubles that know the board's adapter.
class BindingExportsDouble : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, so no test goes on to use a null record_.
    void SetUp() override {
        InitializePCAPAccess();
        {
            // The registration needs the registry lock. The braces release it again before an
            // export is called.
            LockGuard hold(capbridge::RegistryLock());
            record_ = capbridge::RegisterInterfaceLocked(kBoardName.c_str());
        }
        ASSERT_NE(record_, nullptr);
        entry_ = {record_->name, record_->id};
        // Current = 1 selects ControlSet001, the control set that kClass is written under; with
        // another number the lookup would search a branch that has no adapters here.
        registry_.AddKey("SYSTEM\\Select").values = {Dword("Current", 1)};
        // An adapter that is not the board comes first, so the lookup has to step past a subkey
        // whose GUID differs.
        registry_.AddKey(kClass + "\\0000").values = {Sz("NetCfgInstanceId", "{other}"),
                                                     Sz("DeviceInstanceID", "ROOT\\NET\\0000")};
        AddBoardToRegistry();
    }
    // Runs before the fixture's members are destroyed, so the doubles are still in place while the
    // library shuts down.
    void TearDown() override { DestroyPCAPAccess(); }

    void AddBoardToRegistry() {
        registry_.AddKey(kClass + "\\0001").values = {Sz("NetCfgInstanceId", kGuid),
                                                     Sz("DeviceInstanceID", kDevice)};
    }
    // Keeps two outcomes apart: nullopt means that no record was ever made, an empty list that a
    // disable ran and found nothing to record.
    std::optional<Texts> Saved() const {
        if (!record_->savedBindings) return std::nullopt;
        return ListContents(record_->savedBindings);
    }
    // Compares numbers only, so it does not prove that a commit follows its change;
    // DisableCommitsEveryChangeRightAfterIt checks that order.
    void ExpectOneCommitPerChangeAndNothingAlive() const {
        EXPECT_EQ(store_.Count("commit"), static_cast<int>(store_.Changes().size()));
        EXPECT_EQ(store_.Alive(), 0);
        EXPECT_EQ(registry_.OpenHandles(), 0u);
    }

    // The doubles must be declared before the overrides that refer to them: members are destroyed
    // in reverse order, so the overrides end first.
    RegistryStoreDouble registry_;
    BindingStoreDouble store_;
    capbridge::ScopedRegistryStoreOverride registryOverride_{registry_};
    capbridge::ScopedBindingStoreOverride storeOverride_{store_};
    InterfaceRecord* record_ = nullptr;
    InterfaceEntry entry_{};
};

enum class Op { kDisable, kDisableExceptIPv6, kRestore, kSwitchAllOn };

struct Step {
    Op op;
    // All six flags, so a step also fails if it touches the path to the other adapter.
    States after;
};

struct ScenarioCase {
    const char* title;
    States initial;
    std::vector<Step> steps;
    std::optional<Texts> saved;
};

void PrintTo(const ScenarioCase& c, std::ostream* out) { *out << c.title; }

class BindingScenarioDouble : public BindingExportsDouble,
                              public ::testing::WithParamInterface<ScenarioCase> {};

// The steps share one interface record and one store, so each starts from what the step before
// left. The saved list is compared once, at the end, because later steps must not have altered it.
TEST_P(BindingScenarioDouble, SwitchesBindingsAndRestoresWhatTheFirstDisableFound) {
    const ScenarioCase& c = GetParam();
    store_.components = Components(c.initial);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& step = c.steps[i];
        switch (step.op) {
            case Op::kDisable: EXPECT_EQ(DisableAllServicesOnInterface(&entry_), 1); break;
            case Op::kDisableExceptIPv6:
                EXPECT_EQ(DisableAllServicesOnInterfaceExceptIPV6(&entry_), 1);
                break;
            case Op::kRestore: EXPECT_EQ(RestoreAllServicesOnInterface(&entry_), 1); break;
            // Sets the flags behind the library's back and logs no event, so the count of changes
            // against commits still holds.
            case Op::kSwitchAllOn: store_.SetAll(true); break;
        }
        EXPECT_EQ(StatesOf(store_), step.after);
    }
    EXPECT_EQ(Saved(), c.saved);
    ExpectOneCommitPerChangeAndNothingAlive();
}

// Bound to the board at first are ms_tcpip, ms_tcpip6 and the first path of ms_pacer; the second
// pacer path and ms_lltdio are off.
const States kStart = {1, 1, 1, 1, 0, 0};
// Flag 1 stays set because that path ends at another adapter.
const States kAllOff = {0, 1, 0, 0, 0, 0};
// What a disable records from kStart: ms_lltdio is missing because its only path was already off.
const Texts kFirstRecord = {"ms_tcpip", "ms_tcpip6", "ms_pacer"};

// A restore works by component, not by path. From kStart the record names ms_pacer, so both of its
// paths come on and {1,1,1,1,0,0} ends as {1,1,1,1,1,0}. In the second scenario ms_lltdio is on
// before the second disable, yet it stays off after the restore, since the list still dates from
// the first disable. Likewise ms_tcpip6, left out by the first disable in the fourth scenario, is
// switched off by the second and not brought back.
const std::vector<ScenarioCase> kScenarios = {
    {"DisableTwiceThenRestore",
     kStart,
     {{Op::kDisable, kAllOff}, {Op::kDisable, kAllOff}, {Op::kRestore, {1, 1, 1, 1, 1, 0}}},
     kFirstRecord},
    {"BothRestoresUseTheFirstRecord",
     kStart,
     {{Op::kDisable, kAllOff},
      {Op::kRestore, {1, 1, 1, 1, 1, 0}},
      {Op::kSwitchAllOn, {1, 1, 1, 1, 1, 1}},
      {Op::kDisable, kAllOff},
      {Op::kRestore, {1, 1, 1, 1, 1, 0}}},
     kFirstRecord},
    {"RestoreWithoutDisableEnablesEveryPathToTheBoard",
     {0, 0, 0, 0, 0, 0},
     {{Op::kRestore, {1, 0, 1, 1, 1, 1}}},
     std::nullopt},
    {"IPv6StaysOffAfterExceptIPv6ThenAllThenRestore",
     kStart,
     {{Op::kDisableExceptIPv6, {0, 1, 1, 0, 0, 0}},
      {Op::kDisable, kAllOff},
      {Op::kRestore, {1, 1, 0, 1, 1, 0}}},
     Texts{"ms_tcpip", "ms_pacer"}},
    {"ComponentWithEnabledAndDisabledPathRecordedOnceBothRestored",
     {0, 0, 0, 1, 0, 0},
     {{Op::kDisable, {0, 0, 0, 0, 0, 0}}, {Op::kRestore, {0, 0, 0, 1, 1, 0}}},
     Texts{"ms_pacer"}},
};

// The titles become parts of test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Sequences, BindingScenarioDouble, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(BindingExportsDouble, DisableCommitsEveryChangeRightAfterIt) {
    store_.components = Components({1, 1, 1, 1, 1, 1});
    DisableAllServicesOnInterface(&entry_);
    // Six paths are on and one of them leads to another adapter, which leaves five to disable.
    EXPECT_EQ(store_.Changes().size(), 5u);
    for (std::size_t i = 0; i < store_.events.size(); ++i) {
        if (store_.events[i].rfind("disable ", 0) == 0) {
            // at() throws if a disable is the last event, where an index would read past the end.
            EXPECT_EQ(store_.events.at(i + 1), "commit");
        }
    }
    ExpectOneCommitPerChangeAndNothingAlive();
}

class AdapterNotFoundDouble : public BindingExportsDouble,
                              public ::testing::WithParamInterface<const char*> {};

// The parameter is the GUID stored in the registry in place of the board's, so the device ID is
// there but cannot be reached from the board's name.
TEST_P(AdapterNotFoundDouble, FirstDisableLeavesAnEmptyRecordForGood) {
    registry_.Key(kClass + "\\0001").values = {Sz("NetCfgInstanceId", GetParam()),
                                               Sz("DeviceInstanceID", kDevice)};
    store_.components = Components(kStart);

    EXPECT_EQ(DisableAllServicesOnInterface(&entry_), 1);
    EXPECT_EQ(StatesOf(store_), kStart);
    // An empty list and no list act differently on a restore: the empty one enables nothing, while
    // a missing one enables every matching path.
    EXPECT_EQ(Saved(), Texts{});

    // The adapter shows up; later disables still record nothing, so the
    // restore has nothing to enable.
    AddBoardToRegistry();
    EXPECT_EQ(DisableAllServicesOnInterface(&entry_), 1);
    EXPECT_EQ(StatesOf(store_), kAllOff);
    EXPECT_EQ(RestoreAllServicesOnInterface(&entry_), 1);
    EXPECT_EQ(StatesOf(store_), kAllOff);
    EXPECT_EQ(Saved(), Texts{});
    ExpectOneCommitPerChangeAndNothingAlive();
}

// The first value is the board's own GUID in lower case, the second a different one.
INSTANTIATE_TEST_SUITE_P(Guids, AdapterNotFoundDouble,
                         ::testing::Values("{8e5f2b1c-0a3d-4c6e-9b7f-1a2b3c4d5e6f}", "{other}"));

// Without a GUID in the name the registry is not opened at all, yet the disable still creates the
// saved list.
TEST_F(BindingExportsDouble, NameWithoutGuidMatchesNoPath) {
    InterfaceEntry plain{};
    {
        LockGuard hold(capbridge::RegistryLock());
        InterfaceRecord* record = capbridge::RegisterInterfaceLocked("tap0");
        ASSERT_NE(record, nullptr);
        plain = {record->name, record->id};
    }
    store_.components = Components(kStart);
    EXPECT_EQ(DisableAllServicesOnInterface(&plain), 1);
    EXPECT_EQ(RestoreAllServicesOnInterface(&plain), 1);
    EXPECT_EQ(StatesOf(store_), kStart);
    EXPECT_TRUE(store_.Changes().empty());
    EXPECT_TRUE(registry_.OpenedPaths().empty());
    ASSERT_NE(FindInterfaceRecord(&plain)->savedBindings, nullptr);
}

TEST_F(BindingExportsDouble, ConfigurationThatCannotBeOpenedStillCreatesTheRecord) {
    store_.components = Components(kStart);
    store_.failOpen = true;
    EXPECT_EQ(DisableAllServicesOnInterface(&entry_), 1);
    EXPECT_EQ(Saved(), Texts{});
    // A lone "open" shows that no lock, listing or close follows when there is no session.
    EXPECT_EQ(store_.events, Texts{"open"});
}

TEST_F(BindingExportsDouble, UnknownEntryGivesZeroAndTouchesNothing) {
    store_.components = Components(kStart);
    // The name is the board's and only the ID is wrong, so it is the ID that makes the entry
    // unknown.
    InterfaceEntry unknown{entry_.name, entry_.id + 1};
    for (const InterfaceEntry* entry : {static_cast<const InterfaceEntry*>(&unknown), static_cast<const InterfaceEntry*>(nullptr)}) {
        EXPECT_EQ(DisableAllServicesOnInterface(entry), 0);
        EXPECT_EQ(DisableAllServicesOnInterfaceExceptIPV6(entry), 0);
        EXPECT_EQ(RestoreAllServicesOnInterface(entry), 0);
    }
    EXPECT_TRUE(store_.events.empty());
    EXPECT_TRUE(registry_.OpenedPaths().empty());
    EXPECT_EQ(Saved(), std::nullopt);
}

// The ID leads to the board's record, while the GUID {other} from the name leads to ROOT\NET\0000.
// No path ends at that device, so the board's record gets an empty list and no binding changes.
TEST_F(BindingExportsDouble, EntryResolvesByIdNotByName) {
    store_.components = Components(kStart);
    InterfaceEntry renamed{const_cast<char*>("\\Device\\NPF_{other}"), entry_.id};
    EXPECT_EQ(DisableAllServicesOnInterface(&renamed), 1);
    EXPECT_EQ(Saved(), Texts{}) << "the record is the board's; its GUID is read from the entry";
    EXPECT_EQ(StatesOf(store_), kStart);
}

struct TypeCase {
    const char* title;
    bool ipv6Enabled;
    const char* name;  // null: a null entry
    // False shifts the ID by 7, so that it belongs to no registered interface.
    bool registered;
    int32_t expected;
};

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.title; }

class TypeOfInterfaceDouble : public BindingExportsDouble,
                              public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeOfInterfaceDouble, TellsWhetherIPv6IsBoundToTheAdapter) {
    const TypeCase& c = GetParam();
    // Only the ms_tcpip6 flag varies; the other protocols stay bound, so they cannot be what
    // decides the answer.
    store_.components = Components({1, 1, c.ipv6Enabled, 1, 0, 0});
    InterfaceEntry entry{const_cast<char*>(c.name), c.registered ? entry_.id : entry_.id + 7};
    const States before = StatesOf(store_);

    EXPECT_EQ(GetTypeOfInterface(c.name ? &entry : nullptr), c.expected);

    // The query must leave no trace: the flags stay as they were, nothing is committed and no
    // saved list appears that a later restore would follow.
    EXPECT_EQ(StatesOf(store_), before);
    EXPECT_EQ(store_.Count("commit"), 0);
    EXPECT_EQ(Saved(), std::nullopt);
    EXPECT_EQ(store_.Alive(), 0);
}

// The c_str() pointers stay valid because kBoardName is initialised earlier in this same file and
// lives until the program ends.
const std::vector<TypeCase> kTypeCases = {
    {"Enabled", true, kBoardName.c_str(), true, 1},
    {"Disabled", false, kBoardName.c_str(), true, 0},
    {"UnknownAdapter", true, "\\Device\\NPF_{8E5F2B1C-0A3D-4C6E-9B7F-000000000000}", true, 0},
    {"NameWithoutGuid", true, "tap0", true, 0},
    {"NullEntry", true, nullptr, true, 0},
    {"AnsweredFromTheNameAlone", true, kBoardName.c_str(), false, 1},
};

INSTANTIATE_TEST_SUITE_P(Entries, TypeOfInterfaceDouble, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.title); });

// Each component misses in one way: the first is enabled only towards another adapter, the second
// differs in case, the third is not IPv6. Enabling the first one's path to the board turns the
// answer from 0 to 1.
TEST_F(BindingExportsDouble, TypeOfInterfaceIgnoresIPv6BoundElsewhereAndOtherCase) {
    store_.components = {
        {"ms_tcpip6", {{"ms_tcpip6->PCI\\VEN_8086&DEV_1533\\0002", true}, {To("ms_tcpip6"), false}}},
        {"MS_TCPIP6", {{To("MS_TCPIP6"), true}}},
        {"ms_tcpip", {{To("ms_tcpip"), true}}},
    };
    EXPECT_EQ(GetTypeOfInterface(&entry_), 0);
    store_.components[0].paths[1].enabled = true;
    EXPECT_EQ(GetTypeOfInterface(&entry_), 1);
    // Both queries took the write lock, although they only read.
    EXPECT_EQ(store_.Count("lock 5000 DisableALL"), 2);
}

}  // namespace
