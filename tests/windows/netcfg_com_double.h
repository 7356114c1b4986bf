// SPDX-License-Identifier: BSD-3-Clause
// NetCfgComDouble: a stand-in for the Windows network configuration (INetCfg
// and the interfaces a binding walk reaches from it), for tests that need
// protocol components, binding paths and tokens, which Wine's INetCfg does
// not have. Every object counts the references it hands out and gets back;
// every call is logged in order.
#ifndef CAPBRIDGE_TESTS_WINDOWS_NETCFG_COM_DOUBLE_H
#define CAPBRIDGE_TESTS_WINDOWS_NETCFG_COM_DOUBLE_H

#include <windows.h>
#include <netcfgx.h>

#include <memory>
#include <string>
#include <vector>

namespace wintest {

struct PathSpec {
    std::wstring token;
    bool enabled = true;
    bool tokenFails = false;
};

struct ComponentSpec {
    std::wstring id;
    std::vector<PathSpec> paths;
    bool idFails = false;
    bool noBindingsInterface = false;
    bool pathListFails = false;
};

struct NetCfgSpec {
    std::vector<ComponentSpec> components;
    bool noLockInterface = false;
    HRESULT lockResult = S_OK;   // S_FALSE: held by "another program"
    HRESULT classResult = S_OK;  // QueryNetCfgClass
    HRESULT listResult = S_OK;   // INetCfgClass::EnumComponents
};

// "STA", "MTA" or "no COM", as CoGetApartmentType tells for the calling thread.
std::string ApartmentOfThisThread();

// Whether COM is initialised on the calling thread, by this thread's own
// CoInitialize count (which CoGetApartmentType cannot tell from the process's
// implicit MTA). Leaves the count as it was.
bool ThreadHoldsCom();

class NetCfgComDouble {
public:
    explicit NetCfgComDouble(NetCfgSpec spec);
    ~NetCfgComDouble();
    NetCfgComDouble(const NetCfgComDouble&) = delete;
    NetCfgComDouble& operator=(const NetCfgComDouble&) = delete;

    // A NetCfgFactory that hands out the INetCfg of the double that exists
    // at the time (one at a time), or fails with `createResult`.
    static HRESULT Create(INetCfg** netCfg);
    HRESULT createResult = S_OK;

    // Every call on every object, in order: "object.Method(arguments)".
    const std::vector<std::string>& Calls() const;
    void ClearCalls();
    int Applies() const;
    bool PathEnabled(std::size_t component, std::size_t path) const;

    // Objects whose references did not come back exactly: each entry names
    // the object and its counts. Empty when every reference that was handed
    // out or AddRef'd was released once, and nothing more.
    std::vector<std::string> UnbalancedObjects() const;
    // How many objects were ever handed out (a check that the walk got far).
    int ObjectsHandedOut() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace wintest

#endif
