// SPDX-License-Identifier: BSD-3-Clause
// capbridge.dll as a host binds it at run time: each of the twenty exports
// found by name with GetProcAddress and typed from capbridge.h's own
// declaration (decltype), so every call goes out with the calling convention
// that the header declares.
#ifndef CAPBRIDGE_TESTS_WINDOWS_CAPBRIDGE_EXPORTS_H
#define CAPBRIDGE_TESTS_WINDOWS_CAPBRIDGE_EXPORTS_H

#include <windows.h>

#include <string>
#include <vector>

#include "capbridge.h"

#define CAPBRIDGE_EXPORT_NAMES(X)                                                               \
    X(InitializePCAPAccess) X(DestroyPCAPAccess) X(GetListOfQAVRNDISDevices)                    \
    X(GetListOfLumenvaleInterfaces) X(IsInterfaceOpen) X(OpenInterfaceToPCAP)                   \
    X(CloseInterfaceToPCAP) X(CloseInterfaceStartedWithCapturingBlocking)                       \
    X(StartPacketCapturingBlocking) X(AttachToInterface) X(SendPacketsToPCAP)                   \
    X(SendPacketsToPCAPNoCRCCalcualtion) X(SendPacketsToPCAPDirectly)                           \
    X(DisableAllServicesOnInterface) X(DisableAllServicesOnInterfaceExceptIPV6)                 \
    X(RestoreAllServicesOnInterface) X(GetTypeOfInterface) X(CreatePCAPCapture)                 \
    X(AddPacketToPCAP802_15_4Capture) X(DestroyPCAPCapture)

namespace wintest {

struct CapbridgeExports {
#define CAPBRIDGE_EXPORT_POINTER(name) decltype(&::name) name = nullptr;
    CAPBRIDGE_EXPORT_NAMES(CAPBRIDGE_EXPORT_POINTER)
#undef CAPBRIDGE_EXPORT_POINTER

    // Finds every export in the loaded DLL; gives back the names not found.
    std::vector<std::string> Bind(HMODULE dll) {
        std::vector<std::string> missing;
#define CAPBRIDGE_EXPORT_BIND(function)                                                          \
    function = reinterpret_cast<decltype(function)>(                                            \
        reinterpret_cast<void*>(GetProcAddress(dll, #function)));                               \
    if (!function) missing.push_back(#function);
        CAPBRIDGE_EXPORT_NAMES(CAPBRIDGE_EXPORT_BIND)
#undef CAPBRIDGE_EXPORT_BIND
        return missing;
    }
};

}  // namespace wintest

#endif
