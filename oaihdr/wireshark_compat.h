// SPDX-License-Identifier: GPL-2.0-or-later
/* What differs between the Wireshark releases the plug-in is built for, each
 * with the release where it changed; the rest of the plug-in is written once.
 *
 * Two releases are in play: the one the plug-in is for (OAIHDR_WIRESHARK_MAJOR
 * and _MINOR, what the loader checks) and the one whose headers it is compiled
 * with. They differ only in the Windows build for 3.2, made with 4.0's headers
 * (no 3.2 is packaged here). It takes from them what 3.4's headers have alike,
 * 3.4 being the nearest release to read: COL_PROTOCOL (37) and COL_INFO (28),
 * HFILL, the layout of header_field_info and of packet_info up to cinfo; and
 * FT_EUI64 one up (below). 4.4 renumbered the columns, which is why the newer
 * releases are built with their own headers.
 */
#ifndef OAIHDR_WIRESHARK_COMPAT_H
#define OAIHDR_WIRESHARK_COMPAT_H

/* Up to 3.4 epan/proto.h declares proto_plugin and proto_register_plugin
 * only where HAVE_PLUGINS is defined, as Wireshark's own build defines it;
 * 4.0's declares them always. */
#ifndef HAVE_PLUGINS
#define HAVE_PLUGINS
#endif

#include <epan/packet.h>
#include <epan/prefs.h>
#include <epan/proto.h>
/* 4.0's headers have ws_version.h, 3.4's none: headers without it are taken
 * for 3.4's, the only release without it that the plug-in is compiled with
 * (the 3.2 build uses 4.0's headers). Older headers would need telling apart
 * before a check against 3.4 or below could trust it. */
#if __has_include(<ws_version.h>)
#include <ws_version.h>
#define OAIHDR_HEADERS_AT_LEAST(major, minor) \
    (WIRESHARK_VERSION_MAJOR * 100 + WIRESHARK_VERSION_MINOR >= 100 * (major) + (minor))
#else
#define OAIHDR_HEADERS_AT_LEAST(major, minor) (100 * (major) + (minor) <= 304)
#endif

#define OAIHDR_FOR_RELEASE_AT_LEAST(major, minor) \
    (OAIHDR_WIRESHARK_MAJOR * 100 + OAIHDR_WIRESHARK_MINOR >= 100 * (major) + (minor))

/* 4.4 describes each plug-in by plugin_describe() and lists one without it
 * as of type "unknown". */
#if OAIHDR_FOR_RELEASE_AT_LEAST(4, 4)
#include <wsutil/plugins.h>
#define OAIHDR_PLUGIN_DESCRIPTION WS_PLUGIN_DESC_DISSECTOR
#endif

/* 4.4 renamed the tvb accessors of glib-typed names (tvb_get_guint8 is
 * deprecated there). */
#if OAIHDR_HEADERS_AT_LEAST(4, 4)
#define oaihdr_tvb_get_uint8 tvb_get_uint8
#define oaihdr_tvb_get_uint24 tvb_get_uint24
#else
#define oaihdr_tvb_get_uint8 tvb_get_guint8
#define oaihdr_tvb_get_uint24 tvb_get_guint24
#endif

/* 4.6 removed wmem_packet_scope(); pinfo->pool (in 3.4 already) is its
 * successor. */
#if OAIHDR_HEADERS_AT_LEAST(4, 6)
#define oaihdr_packet_pool(pinfo) ((pinfo)->pool)
#else
#define oaihdr_packet_pool(pinfo) wmem_packet_scope()
#endif

/* 4.4 takes a bool * for a boolean preference, earlier releases a
 * gboolean *: the type is read from the declaration itself. */
template <typename Function>
struct OaihdrPreferenceTarget;
template <typename Value>
struct OaihdrPreferenceTarget<void(module_t *, const char *, const char *, const char *, Value *)> {
    using type = Value;
};
using oaihdr_bool_preference = OaihdrPreferenceTarget<decltype(prefs_register_bool_preference)>::type;

/* 3.7 dropped FT_PCRE, which came just before FT_GUID (36 in 3.4's
 * ftypes.h), so every later type is numbered one lower from then on: 3.4's
 * FT_EUI64 is 39, 4.0's 38, and 3.2's is taken to be 3.4's. Matters only when
 * a plug-in for such a release is compiled with newer headers. */
#if OAIHDR_HEADERS_AT_LEAST(3, 7) && !OAIHDR_FOR_RELEASE_AT_LEAST(3, 7)
#define OAIHDR_FT_EUI64 static_cast<ftenum>(FT_EUI64 + 1)
#else
#define OAIHDR_FT_EUI64 FT_EUI64
#endif

#endif
