// capbridge.dll as a host uses it: loaded by name (which binds its imports,
// wpcap.dll included: Wine has one), every export found with GetProcAddress,
// and the binding exports run against Wine's registry and INetCfg. Wine's
// wpcap.dll lacks pcap_open_dead, so capture files are not written here.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "capbridge.h"
#include "registry_fixture.h"

namespace {

const char* const kExports[] = {
    "InitializePCAPAccess",
    "DestroyPCAPAccess",
    "GetListOfQAVRNDISDevices",
    "GetListOfLumenvaleInterfaces",
    "IsInterfaceOpen",
    "OpenInterfaceToPCAP",
    "CloseInterfaceToPCAP",
    "CloseInterfaceStartedWithCapturingBlocking",
    "StartPacketCapturingBlocking",
    "AttachToInterface",
    "SendPacketsToPCAP",
    "SendPacketsToPCAPNoCRCCalcualtion",
    "SendPacketsToPCAPDirectly",
    "DisableAllServicesOnInterface",
    "DisableAllServicesOnInterfaceExceptIPV6",
    "RestoreAllServicesOnInterface",
    "GetTypeOfInterface",
    "CreatePCAPCapture",
    "AddPacketToPCAP802_15_4Capture",
    "DestroyPCAPCapture",
};

class CapbridgeDll : public ::testing::Test {
protected:
    void SetUp() override {
        dll_ = LoadLibraryA("capbridge.dll");
        ASSERT_NE(dll_, nullptr) << "LoadLibrary failed: " << GetLastError();
    }
    void TearDown() override {
        if (dll_) FreeLibrary(dll_);
    }
    template <typename Function>
    Function Get(const char* name) {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll_, name)));
    }

    HMODULE dll_ = nullptr;
};

TEST_F(CapbridgeDll, EveryExportIsFoundByItsUndecoratedName) {
    for (const char* name : kExports) EXPECT_NE(GetProcAddress(dll_, name), nullptr) << name;
}

TEST_F(CapbridgeDll, BindingExportsRunTheRegistryLookupAndTheWalk) {
    wintest::AdapterClassSubkeys keys;
    std::string error;
    const std::string guid = wintest::TestGuid(9);
    ASSERT_TRUE(keys.Add("dll",
                         {{"NetCfgInstanceId", REG_SZ, guid},
                          {"DeviceInstanceID", REG_SZ, "USB\\VID_1FC9&PID_0101\\9"}},
                         &error))
        << error;

    auto initialize = Get<void (*)()>("InitializePCAPAccess");
    auto destroy = Get<void (*)()>("DestroyPCAPAccess");
    using EntryCall = int32_t (*)(const InterfaceEntry*);
    auto typeOf = Get<EntryCall>("GetTypeOfInterface");
    auto disable = Get<EntryCall>("DisableAllServicesOnInterface");
    auto disableExceptIPv6 = Get<EntryCall>("DisableAllServicesOnInterfaceExceptIPV6");
    auto restore = Get<EntryCall>("RestoreAllServicesOnInterface");
    ASSERT_TRUE(initialize && destroy && typeOf && disable && disableExceptIPv6 && restore);

    initialize();
    std::string name = "\\Device\\NPF_" + guid;
    const InterfaceEntry found{name.data(), 4242};  // an ID that names no record
    std::string unknownName = "\\Device\\NPF_" + wintest::TestGuid(10);
    const InterfaceEntry unknown{unknownName.data(), 4243};
    // Wine's configuration lists no protocols, so nothing is bound.
    EXPECT_EQ(typeOf(&found), 0);
    EXPECT_EQ(typeOf(&unknown), 0);
    EXPECT_EQ(disable(&found), 0);
    EXPECT_EQ(disableExceptIPv6(&found), 0);
    EXPECT_EQ(restore(&found), 0);
    destroy();

    const HRESULT probe = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(probe)) CoUninitialize();
    EXPECT_EQ(probe, S_OK) << "a binding export left COM initialised on the thread";
}

}  // namespace
