// SPDX-License-Identifier: BSD-3-Clause
// Test-only plug-in: a dissector registered as "btle_ex" that shows what the
// adapter-header dissector hands it, so tshark's output proves the hand-off:
// the first byte of the buffer (its position gives the offset in the frame),
// the buffer's length, and the twelve bytes of the BleContext received.
#define WS_BUILD_DLL
#include <ws_symbol_export.h>
#include "wireshark_compat.h"

namespace {

const gint kBleContextSize = 12;

int proto_btle_probe = -1;
int hf_btle_probe_first_byte = -1;
int hf_btle_probe_length = -1;
int hf_btle_probe_context = -1;
int ett_btle_probe = -1;

hf_register_info hf[] = {
    { &hf_btle_probe_first_byte,
      { "First byte", "btle_probe.first_byte", FT_UINT8, BASE_HEX, NULL, 0x0, NULL, HFILL } },
    { &hf_btle_probe_length,
      { "Length", "btle_probe.length", FT_UINT32, BASE_DEC, NULL, 0x0, NULL, HFILL } },
    { &hf_btle_probe_context,
      { "Context", "btle_probe.context", FT_BYTES, BASE_NONE, NULL, 0x0, NULL, HFILL } },
};

gint *ett[] = { &ett_btle_probe };

int dissect_btle_probe(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void *data)
{
    // Marks in the protocol column that the frame reached this dissector,
    // also in summary output, where there is no tree.
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "BTLE_PROBE");
    proto_item *ti = proto_tree_add_item(tree, proto_btle_probe, tvb, 0, -1, ENC_NA);
    proto_tree *probe_tree = proto_item_add_subtree(ti, ett_btle_probe);
    const guint length = tvb_captured_length(tvb);
    if (length > 0)
        proto_tree_add_item(probe_tree, hf_btle_probe_first_byte, tvb, 0, 1, ENC_NA);
    proto_tree_add_uint(probe_tree, hf_btle_probe_length, tvb, 0, 0, length);
    if (data) {
        tvbuff_t *context_tvb = tvb_new_child_real_data(tvb, static_cast<const guint8 *>(data),
                                                        kBleContextSize, kBleContextSize);
        proto_tree_add_item(probe_tree, hf_btle_probe_context, context_tvb, 0, kBleContextSize, ENC_NA);
    }
    return length;
}

void proto_register_btle_probe(void)
{
    proto_btle_probe = proto_register_protocol("BLE hand-off probe", "BTLE_PROBE", "btle_probe");
    proto_register_field_array(proto_btle_probe, hf, array_length(hf));
    proto_register_subtree_array(ett, array_length(ett));
    register_dissector("btle_ex", dissect_btle_probe, proto_btle_probe);
}

}  // namespace

extern "C" {
WS_DLL_PUBLIC_DEF extern const char plugin_version[] = "0.0.1";
WS_DLL_PUBLIC_DEF extern const int plugin_want_major = OAIHDR_WIRESHARK_MAJOR;
WS_DLL_PUBLIC_DEF extern const int plugin_want_minor = OAIHDR_WIRESHARK_MINOR;

WS_DLL_PUBLIC_DEF void plugin_register(void)
{
    static proto_plugin plug_btle_probe;
    plug_btle_probe.register_protoinfo = proto_register_btle_probe;
    plug_btle_probe.register_handoff = NULL;
    proto_register_plugin(&plug_btle_probe);
}

#ifdef OAIHDR_PLUGIN_DESCRIPTION
WS_DLL_PUBLIC_DEF uint32_t plugin_describe(void) { return OAIHDR_PLUGIN_DESCRIPTION; }
#endif
}
