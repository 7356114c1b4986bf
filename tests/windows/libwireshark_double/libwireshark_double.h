// SPDX-License-Identifier: GPL-2.0-or-later
// Test double of Wireshark's libwireshark.dll (and libwsutil.dll) for the
// plug-in's tests under Wine, where no Wireshark exists: it records what a
// plug-in registers and calls. These are its controls for the test program.
#ifndef LIBWIRESHARK_DOUBLE_H
#define LIBWIRESHARK_DOUBLE_H

#ifdef LIBWIRESHARK_DOUBLE_BUILD
#  define WSDOUBLE_API extern "C" __declspec(dllexport)
#else
#  define WSDOUBLE_API extern "C" __declspec(dllimport)
#endif

// The release whose libwireshark.dll the double stands for (default: the one
// of its headers); field types and columns are numbered as that release
// numbers them, and a boolean preference is read as that release's type.
WSDOUBLE_API void wsdouble_act_as_release(int major, int minor);
// Makes find_dissector find a dissector of that name; call before hand-off.
WSDOUBLE_API void wsdouble_provide_dissector(const char* name);
// How many plug-ins called proto_register_plugin.
WSDOUBLE_API int wsdouble_plugin_count(void);
// As Wireshark: every plug-in's protocol registration, then every hand-off.
WSDOUBLE_API void wsdouble_register_plugins(void);
// Hands the bytes to the dissector registered on (table, value), with a tree
// or without; returns its result, -1 without such a dissector, -2 when it
// read past the bytes (the dissection then ends there, as in Wireshark).
WSDOUBLE_API int wsdouble_dissect(const char* table, unsigned value, const unsigned char* bytes,
                                  int length, int withTree);
// What was recorded, one line each: "protocols" and "fields" and "values" in
// the form of tshark -G, "calls" every recorded call since the last clear.
WSDOUBLE_API const char* wsdouble_report(const char* what);
WSDOUBLE_API void wsdouble_clear_calls(void);
// Records one call (the wmem double in libwsutil.dll records through it).
WSDOUBLE_API void wsdouble_record(const char* line);

#endif
