// SPDX-License-Identifier: BSD-3-Clause
// The binding exports as the host sees them, through the shared library.
#include <gtest/gtest.h>

#include "capbridge.h"

namespace {

TEST(BindingExportsLibrary, EntryThatNamesNoInterfaceGivesZero) {
    InitializePCAPAccess();
    char name[] = "\\Device\\NPF_{8E5F2B1C-0A3D-4C6E-9B7F-1A2B3C4D5E6F}";
    const InterfaceEntry entry{name, 0};
    for (const InterfaceEntry* e : {&entry, static_cast<const InterfaceEntry*>(nullptr)}) {
        EXPECT_EQ(DisableAllServicesOnInterface(e), 0);
        EXPECT_EQ(DisableAllServicesOnInterfaceExceptIPV6(e), 0);
        EXPECT_EQ(RestoreAllServicesOnInterface(e), 0);
        // Answered from the name; off Windows nothing is bound to anything.
        EXPECT_EQ(GetTypeOfInterface(e), 0);
    }
    DestroyPCAPAccess();
}

}  // namespace
