// SPDX-License-Identifier: BSD-3-Clause
// The binding store over COM and the Network Configuration interface
// (INetCfg). The configuration object comes from a factory, which is
// CoCreateInstance of CLSID_CNetCfg except in tests, where a double or a
// recording wrapper can stand in for it.
#ifndef CAPBRIDGE_NETCFG_WIN32_NETCFG_BINDING_STORE_H
#define CAPBRIDGE_NETCFG_WIN32_NETCFG_BINDING_STORE_H

#include <windows.h>
#include <netcfgx.h>

#include "netcfg/binding_store.h"

namespace capbridge {

// Makes a configuration object, with one reference for the caller. Called
// after CoInitialize on the opening thread.
using NetCfgFactory = HRESULT (*)(INetCfg** netCfg);

// CoCreateInstance(CLSID_CNetCfg, no outer object, CLSCTX_INPROC_SERVER, IID_INetCfg).
HRESULT CreateNetCfg(INetCfg** netCfg);

class NetCfgBindingStore final : public BindingStore {
public:
    explicit NetCfgBindingStore(NetCfgFactory factory = CreateNetCfg) : factory_(factory) {}
    std::unique_ptr<BindingSession> Open() override;

private:
    NetCfgFactory factory_;
};

}  // namespace capbridge

#endif
