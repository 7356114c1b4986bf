// SPDX-License-Identifier: BSD-3-Clause
// The objects a binding session hands out, each wrapping one INetCfg
// interface pointer that its destructor releases.
#ifndef CAPBRIDGE_NETCFG_WIN32_NETCFG_OBJECTS_H
#define CAPBRIDGE_NETCFG_WIN32_NETCFG_OBJECTS_H

#include <windows.h>
#include <netcfgx.h>

#include "netcfg/binding_store.h"
#include "netcfg/win32/com_ref.h"

namespace capbridge {

// An enumeration of the protocol components, already reset.
std::unique_ptr<ProtocolComponentList> WrapComponentList(ComRef<IEnumNetCfgComponent> components);

}  // namespace capbridge

#endif
