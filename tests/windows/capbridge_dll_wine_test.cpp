// SPDX-License-Identifier: BSD-3-Clause
// capbridge.dll as a host uses it: loaded by name (which binds its imports,
// wpcap.dll included: Wine has one), every export found with GetProcAddress
// and called through capbridge.h's own declaration, and the binding exports
// run against Wine's registry and INetCfg. Wine's wpcap.dll aborts in
// pcap_open_dead, so no capture file is made here.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "capbridge.h"
#include "capbridge_exports.h"
#include "registry_fixture.h"
#include "stack_probe.h"

namespace {

// A consumer compiled from the header's type: its convention is the
// declared one. Wine's wpcap delivers no frames, so nothing calls it here.
std::remove_pointer_t<FrameConsumer> ReleasingConsumer;
void ReleasingConsumer(int32_t, uint8_t* frame, uint16_t) { std::free(frame); }

class CapbridgeDll : public ::testing::Test {
protected:
    void SetUp() override {
        dll_ = LoadLibraryA("capbridge.dll");
        ASSERT_NE(dll_, nullptr) << "LoadLibrary failed: " << GetLastError();
        missing_ = dll_exports_.Bind(dll_);
    }
    void TearDown() override {
        if (dll_) FreeLibrary(dll_);
    }

    HMODULE dll_ = nullptr;
    wintest::CapbridgeExports dll_exports_;
    std::vector<std::string> missing_;
};

TEST_F(CapbridgeDll, EveryExportIsFoundByItsUndecoratedName) {
    for (const std::string& name : missing_) ADD_FAILURE() << name << " not found";
}

// Arguments that name nothing, so each export takes its early way out; what
// is checked is that every call comes back with the result the header
// promises and the stack pointer where it was.
TEST_F(CapbridgeDll, EveryExportReturnsWithTheDeclaredConvention) {
    ASSERT_TRUE(missing_.empty());
    const auto& dll = dll_exports_;
    wintest::StackProbe probe;
    std::string name = "\\Device\\NPF_" + wintest::TestGuid(11);
    const InterfaceEntry unknown{name.data(), 4244};
    const uint8_t packet[] = {1, 2, 3, 4};
    int32_t count = -1;

    probe.Call("InitializePCAPAccess", dll.InitializePCAPAccess);
    // Wine's devices are described by their Unix names: no board, no TAP adapter.
    InterfaceEntry* boards = probe.Call("GetListOfQAVRNDISDevices", dll.GetListOfQAVRNDISDevices, &count);
    EXPECT_EQ(boards, nullptr);
    EXPECT_EQ(count, 0);
    std::free(boards);
    count = -1;
    InterfaceEntry* taps = probe.Call("GetListOfLumenvaleInterfaces", dll.GetListOfLumenvaleInterfaces, &count);
    EXPECT_EQ(taps, nullptr);
    EXPECT_EQ(count, 0);
    std::free(taps);
    EXPECT_EQ(probe.Call("GetListOfQAVRNDISDevices", dll.GetListOfQAVRNDISDevices, nullptr), nullptr);
    EXPECT_EQ(probe.Call("IsInterfaceOpen", dll.IsInterfaceOpen, &unknown), 0);
    EXPECT_EQ(probe.Call("OpenInterfaceToPCAP", dll.OpenInterfaceToPCAP, &unknown), 0);
    probe.Call("AttachToInterface", dll.AttachToInterface, &unknown, &ReleasingConsumer);
    probe.Call("StartPacketCapturingBlocking", dll.StartPacketCapturingBlocking, &unknown);
    EXPECT_EQ(probe.Call("SendPacketsToPCAP", dll.SendPacketsToPCAP, &unknown, packet, 4, 0), 0);
    EXPECT_EQ(probe.Call("SendPacketsToPCAPNoCRCCalcualtion", dll.SendPacketsToPCAPNoCRCCalcualtion,
                         &unknown, packet, 4, 1),
              0);
    EXPECT_EQ(probe.Call("SendPacketsToPCAPDirectly", dll.SendPacketsToPCAPDirectly, &unknown, packet, 4), 0);
    EXPECT_EQ(probe.Call("CloseInterfaceStartedWithCapturingBlocking",
                         dll.CloseInterfaceStartedWithCapturingBlocking, &unknown),
              0);
    EXPECT_EQ(probe.Call("CloseInterfaceToPCAP", dll.CloseInterfaceToPCAP, &unknown), 0);
    EXPECT_EQ(probe.Call("GetTypeOfInterface", dll.GetTypeOfInterface, &unknown), 0);
    EXPECT_EQ(probe.Call("DisableAllServicesOnInterface", dll.DisableAllServicesOnInterface, &unknown), 0);
    EXPECT_EQ(probe.Call("DisableAllServicesOnInterfaceExceptIPV6",
                         dll.DisableAllServicesOnInterfaceExceptIPV6, &unknown),
              0);
    EXPECT_EQ(probe.Call("RestoreAllServicesOnInterface", dll.RestoreAllServicesOnInterface, &unknown), 0);
    // A NULL path fails before libpcap is reached, the one way to call it here.
    EXPECT_EQ(probe.Call("CreatePCAPCapture", dll.CreatePCAPCapture, nullptr), nullptr);
    EXPECT_EQ(probe.Call("AddPacketToPCAP802_15_4Capture", dll.AddPacketToPCAP802_15_4Capture,
                         static_cast<CaptureFile*>(nullptr), packet, 4, int64_t{1700000000}, 5u),
              0);
    probe.Call("DestroyPCAPCapture", dll.DestroyPCAPCapture, static_cast<CaptureFile*>(nullptr));
    probe.Call("DestroyPCAPAccess", dll.DestroyPCAPAccess);
    EXPECT_EQ(probe.Moves(), "");
}

#if defined(__i386__)
__attribute__((noinline)) int32_t __stdcall PopsItsOwnArgument(int32_t value) { return value; }

// The probe itself, shown a stdcall function behind a cdecl pointer. Its
// own frame keeps a frame pointer, so the moved stack pointer is undone on
// return.
__attribute__((noinline, optimize("no-omit-frame-pointer"))) std::string MovesOfAMismatchedCall() {
    using CdeclCall = int32_t(__cdecl*)(int32_t);
    // Through a volatile, so that the compiler cannot see the callee and inline it.
    CdeclCall volatile mismatched =
        reinterpret_cast<CdeclCall>(reinterpret_cast<void*>(&PopsItsOwnArgument));
    wintest::StackProbe probe;
    probe.Call("stdcall behind a cdecl pointer", CdeclCall{mismatched}, 7);
    return probe.Moves();
}

TEST(StackProbe, SeesACalleeThatPopsItsArguments) {
    EXPECT_EQ(MovesOfAMismatchedCall(), "stdcall behind a cdecl pointer moved the stack pointer by 4 bytes\n");
}
#endif

TEST_F(CapbridgeDll, BindingExportsRunTheRegistryLookupAndTheWalk) {
    ASSERT_TRUE(missing_.empty());
    const auto& dll = dll_exports_;
    wintest::AdapterClassSubkeys keys;
    std::string error;
    const std::string guid = wintest::TestGuid(9);
    ASSERT_TRUE(keys.Add("dll",
                         {{"NetCfgInstanceId", REG_SZ, guid},
                          {"DeviceInstanceID", REG_SZ, "USB\\VID_1FC9&PID_0101\\9"}},
                         &error))
        << error;

    dll.InitializePCAPAccess();
    std::string name = "\\Device\\NPF_" + guid;
    const InterfaceEntry found{name.data(), 4242};  // an ID that names no record
    std::string unknownName = "\\Device\\NPF_" + wintest::TestGuid(10);
    const InterfaceEntry unknown{unknownName.data(), 4243};
    // Wine's configuration lists no protocols, so nothing is bound.
    EXPECT_EQ(dll.GetTypeOfInterface(&found), 0);
    EXPECT_EQ(dll.GetTypeOfInterface(&unknown), 0);
    EXPECT_EQ(dll.DisableAllServicesOnInterface(&found), 0);
    EXPECT_EQ(dll.DisableAllServicesOnInterfaceExceptIPV6(&found), 0);
    EXPECT_EQ(dll.RestoreAllServicesOnInterface(&found), 0);
    dll.DestroyPCAPAccess();

    const HRESULT probe = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(probe)) CoUninitialize();
    EXPECT_EQ(probe, S_OK) << "a binding export left COM initialised on the thread";
}

}  // namespace
