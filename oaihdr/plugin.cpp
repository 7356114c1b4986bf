// SPDX-License-Identifier: GPL-2.0-or-later
// The entry points by which Wireshark's plug-in loader accepts and starts
// the plug-in. The loader refuses a plug-in built for another release, so the
// wanted release is the one of the libwireshark it is compiled against.

// As in Wireshark's generated plug-in files: on Windows this file's symbols
// are exported while libwireshark's functions stay imports.
#define WS_BUILD_DLL
#include "wireshark_compat.h"
#include <ws_symbol_export.h>

#include "capbridge_version.h"
#include "packet-oaihdr.h"

#ifndef OAIHDR_WIRESHARK_MAJOR
#error "OAIHDR_WIRESHARK_MAJOR and OAIHDR_WIRESHARK_MINOR name the libwireshark release built against"
#endif

// The names the loader looks up: 3.4's libwsutil takes plugin_version,
// plugin_want_major, plugin_want_minor and plugin_register, as every later
// release does, and 3.2's is taken to do the same. (3.4's README.plugins still
// says plugin_version, plugin_release and plugin_register, as since 2.5: the
// one hint here that 3.2 may differ; no 3.2 can be read here to settle it.)
// 4.4 also asks plugin_describe. A namespace-scope const has internal linkage
// in C++, hence the extern.
extern "C" {
WS_DLL_PUBLIC_DEF extern const char plugin_version[] = CAPBRIDGE_VERSION_TEXT;
WS_DLL_PUBLIC_DEF extern const int plugin_want_major = OAIHDR_WIRESHARK_MAJOR;
WS_DLL_PUBLIC_DEF extern const int plugin_want_minor = OAIHDR_WIRESHARK_MINOR;

WS_DLL_PUBLIC_DEF void plugin_register(void)
{
    static proto_plugin plug_oaihdr;
    plug_oaihdr.register_protoinfo = proto_register_oaihdr;
    plug_oaihdr.register_handoff = proto_reg_handoff_oaihdr;
    proto_register_plugin(&plug_oaihdr);
}

#ifdef OAIHDR_PLUGIN_DESCRIPTION
WS_DLL_PUBLIC_DEF uint32_t plugin_describe(void)
{
    return OAIHDR_PLUGIN_DESCRIPTION;
}
#endif
}
