// SPDX-License-Identifier: BSD-3-Clause
// A wrapper around the real network configuration object (and its lock
// interface) that passes every call through and records it with its result,
// so a test can see what the binding store asked of Wine's own INetCfg.
#ifndef CAPBRIDGE_TESTS_WINDOWS_RECORDING_NETCFG_H
#define CAPBRIDGE_TESTS_WINDOWS_RECORDING_NETCFG_H

#include <windows.h>
#include <netcfgx.h>

#include <string>
#include <vector>

namespace wintest {

struct RecordedCall {
    std::string call;
    HRESULT result;  // S_OK for Release
};

// The calls recorded since the last ClearRecordedCalls, on every wrapper.
std::vector<RecordedCall>& RecordedCalls();

// A NetCfgFactory: the real CoCreateInstance of CLSID_CNetCfg, wrapped.
HRESULT CreateRecordingNetCfg(INetCfg** netCfg);

// Wrappers alive now; 0 once the store has released everything it was given.
int LiveRecordingWrappers();

}  // namespace wintest

#endif
