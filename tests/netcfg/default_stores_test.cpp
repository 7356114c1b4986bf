// SPDX-License-Identifier: BSD-3-Clause
// The stores the library uses off Windows, as they are: no registry and no
// network configuration object.
#include <gtest/gtest.h>

#include "capbridge.h"
#include "interface_registry.h"
#include "list_contents.h"
#include "netcfg/adapter_lookup.h"
#include "netcfg/binding_walks.h"

namespace {

using capbridge::DeviceInstanceId;

// Contains a well-formed GUID, so the lookup fails for want of a control set and not because of
// the name.
constexpr const char* kBoardName = "\\Device\\NPF_{8E5F2B1C-0A3D-4C6E-9B7F-1A2B3C4D5E6F}";

TEST(DefaultStores, LookupFindsNoControlSet) {
    const DeviceInstanceId id =
        capbridge::GetDeviceInstanceId(capbridge::DefaultRegistryStore(), capbridge::AdapterGuidText(kBoardName));
    EXPECT_EQ(id.outcome, DeviceInstanceId::Outcome::kNoControlSet);
    // Even a failed lookup yields a text and not null, so its result can be handed on as a device
    // ID.
    ASSERT_NE(id.Text(), nullptr);
    EXPECT_STREQ(id.Text(), "");
    EXPECT_EQ(capbridge::GetCurrentControlSet(capbridge::DefaultRegistryStore()), "");
}

TEST(DefaultStores, WalksTouchNothingAndReturnOne) {
    netcfgtest::OwnedTextList list;
    capbridge::BindingStore& store = capbridge::DefaultBindingStore();
    // The empty ID is what a failed lookup gives, so the walks run here as they would after one.
    EXPECT_EQ(capbridge::DisableBindingsToDevice(store, "", list.Get(), 0), 1);
    EXPECT_EQ(capbridge::RestoreBindingsToDevice(store, "", nullptr), 1);
    EXPECT_EQ(capbridge::CollectBindingsToDevice(store, "", list.Get()), 1);
    EXPECT_TRUE(netcfgtest::ListContents(list.Get()).empty());
}

TEST(DefaultStores, ExportsOnARegisteredBoard) {
    // Compares addresses to make sure that no override from another test is still in force; the
    // rest of the test would otherwise run against a double.
    EXPECT_EQ(&capbridge::ActiveRegistryStore(), &capbridge::DefaultRegistryStore());
    EXPECT_EQ(&capbridge::ActiveBindingStore(), &capbridge::DefaultBindingStore());
    InitializePCAPAccess();
    capbridge::InterfaceRecord* record = nullptr;
    {
        LockGuard hold(capbridge::RegistryLock());
        record = capbridge::RegisterInterfaceLocked(kBoardName);
    }
    ASSERT_NE(record, nullptr);
    const InterfaceEntry entry{record->name, record->id};

    EXPECT_EQ(DisableAllServicesOnInterfaceExceptIPV6(&entry), 1);
    // The first disable creates the list even where no configuration can be read. It stays empty,
    // so the restore below has nothing to enable.
    ASSERT_NE(record->savedBindings, nullptr);
    EXPECT_TRUE(netcfgtest::ListContents(record->savedBindings).empty());
    EXPECT_EQ(DisableAllServicesOnInterface(&entry), 1);
    EXPECT_EQ(RestoreAllServicesOnInterface(&entry), 1);
    EXPECT_EQ(GetTypeOfInterface(&entry), 0);
    DestroyPCAPAccess();
}

}  // namespace
