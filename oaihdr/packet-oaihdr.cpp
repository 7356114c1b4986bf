// Dissector of the adapter header that the sniffer boards put in front of
// each radio frame in Ethernet frames of EtherType 0xFFF1. The radio frame
// behind it goes to the IEEE 802.15.4 dissector or, with a BleContext, to the
// BLE dissector registered as "btle_ex".
#include "packet-oaihdr.h"

#include <epan/packet.h>
#include <epan/proto.h>

#include "ble_context.h"

namespace {

const guint32 kOaiEthertype = 0xFFF1;

enum FrameKind : guint8 {
    kFrameKind802154 = 0,
    kFrameKind802154ModeBand = 1,
    kFrameKindBle = 2,
};

enum IdKind : guint8 {
    kIdKindConnection = 0,
    kIdKindPeriodic = 1,
};

const guint8 kDecryptedSuccessfully = 1;

int proto_oaihdr = -1;

int hf_oaihdr_channel = -1;
int hf_oaihdr_lqi = -1;
int hf_oaihdr_snftime = -1;
int hf_oaihdr_mode = -1;
int hf_oaihdr_band = -1;
int hf_oaihdr_rssi = -1;
int hf_oaihdr_counter = -1;
int hf_oaihdr_side = -1;
int hf_oaihdr_connection_id = -1;
int hf_oaihdr_ble_phy = -1;
int hf_oaihdr_periodic_id = -1;
int hf_oaihdr_crc_status = -1;
int hf_oaihdr_decryption_status = -1;
int hf_oaihdr_encrypted_mic = -1;

int ett_oaihdr = -1;

dissector_handle_t wpan_handle;
dissector_handle_t btle_ex_handle;

// The boards' firmware writes these texts; they are shown as written.
const value_string oaihdr_mode_vals[] = {
    { 0, "MR-FSK operating mode 1" },
    { 1, "MR-FSK operating mode 2" },
    { 2, "MR-FSK operating mode 3" },
    { 3, "MR-FSK operating mode 4" },
    { 4, "ARIB Mode 1" },
    { 5, "ARIB Mode 2" },
    { 6, "ARIB Mode 3" },
    { 253, "O-QPSK" },
    { 254, "UnknonwnO-QPSK" },
    { 0, NULL }
};

const value_string oaihdr_band_vals[] = {
    { 2, "470 510MHz" },
    { 3, "779 787MHz" },
    { 4, "863 870MHz" },
    { 7, "902 928MHz" },
    { 9, "920 928MHz" },
    { 13, "2.4GHz" },
    { 254, "Unknown" },
    { 0, NULL }
};

const value_string oaihdr_side_vals[] = {
    { 0, "Unknown" },
    { 1, "Side 1" },
    { 2, "Side 2" },
    { 3, "Master" },
    { 4, "Slave" },
    { 0, NULL }
};

const value_string oaihdr_ble_phy_vals[] = {
    { 0, "1MBPS" },
    { 1, "2MBPS" },
    { 2, "125kbps" },
    { 3, "500kbps " },
    { 0, NULL }
};

const value_string oaihdr_crc_status_vals[] = {
    { 0, "CRC failed" },
    { 1, "CRC OK" },
    { 0, NULL }
};

const value_string oaihdr_decryption_status_vals[] = {
    { 0, "Unencrypted" },
    { 1, "Decrypted successfully" },
    { 2, "Unable to decrypt" },
    { 0, NULL }
};

hf_register_info hf[] = {
    { &hf_oaihdr_channel,
      { "Channel", "oaihdr.channel", FT_UINT8, BASE_DEC, NULL, 0x0,
        "Channel Value", HFILL } },
    { &hf_oaihdr_lqi,
      { "LQI", "oaihdr.lqi", FT_UINT8, BASE_DEC, NULL, 0x0,
        "Link Quality Indicator", HFILL } },
    { &hf_oaihdr_snftime,
      { "Sniffer Time", "oaihdr.snftime", FT_EUI64, BASE_NONE, NULL, 0x0,
        "Time received from sniffer", HFILL } },
    { &hf_oaihdr_mode,
      { "Mode", "oaihdr.mode", FT_UINT8, BASE_DEC, VALS(oaihdr_mode_vals), 0x0,
        "Mode", HFILL } },
    { &hf_oaihdr_band,
      { "Band", "oaihdr.band", FT_UINT8, BASE_DEC, VALS(oaihdr_band_vals), 0x0,
        "Band", HFILL } },
    { &hf_oaihdr_rssi,
      { "RSSI", "oaihdr.rssi", FT_INT8, BASE_DEC, NULL, 0x0,
        "RSSI", HFILL } },
    { &hf_oaihdr_counter,
      { "Packet Counter", "oaihdr.counter", FT_UINT8, BASE_HEX, NULL, 0x0,
        "Packet Counter", HFILL } },
    { &hf_oaihdr_side,
      { "Side", "oaihdr.side", FT_UINT8, BASE_HEX, VALS(oaihdr_side_vals), 0x0,
        "Side", HFILL } },
    { &hf_oaihdr_connection_id,
      { "Connection ID", "oaihdr.connection_id", FT_UINT8, BASE_HEX, NULL, 0x0,
        "Connection ID", HFILL } },
    { &hf_oaihdr_ble_phy,
      { "PHY", "oaihdr.ble_phy", FT_UINT8, BASE_HEX, VALS(oaihdr_ble_phy_vals), 0x0,
        "PHY", HFILL } },
    { &hf_oaihdr_periodic_id,
      { "Periodic ID", "oaihdr.periodic_id", FT_UINT8, BASE_HEX, NULL, 0x0,
        "Periodic ID", HFILL } },
    { &hf_oaihdr_crc_status,
      { "CRC Status", "oaihdr.crc_status", FT_UINT8, BASE_HEX, VALS(oaihdr_crc_status_vals), 0x0,
        "CRC Status", HFILL } },
    { &hf_oaihdr_decryption_status,
      { "Security Status", "oaihdr.decryption_status", FT_UINT8, BASE_HEX,
        VALS(oaihdr_decryption_status_vals), 0x0,
        "Frame Decryption Status", HFILL } },
    { &hf_oaihdr_encrypted_mic,
      { "Encrypted MIC:", "oaihdr.encrypted_mic", FT_UINT32, BASE_HEX, NULL, 0x0,
        "Encrypted MIC:", HFILL } },
};

gint *ett[] = {
    &ett_oaihdr,
};

// The protocol item's range is fixed per layout; it does not follow the
// header's real length.
const gint kProtocolItemOffset = 1;
const gint kProtocolItemLength = 10;
const gint kProtocolItemLengthBleWithoutMic = 6;

// Items go only into a tree that is being built. tshark's one-line output
// passes none, and there the reads and the radio frame's sub-buffer test the
// bounds all the same; skipping the items saves most of the cost per frame.
proto_item *add_field(proto_tree *tree, int hf, tvbuff_t *tvb, gint offset, gint length)
{
    return tree ? proto_tree_add_item(tree, hf, tvb, offset, length, ENC_BIG_ENDIAN) : NULL;
}

proto_tree *add_header_tree(tvbuff_t *tvb, proto_tree *tree, gint length)
{
    proto_item *ti = add_field(tree, proto_oaihdr, tvb, kProtocolItemOffset, length);
    return ti ? proto_item_add_subtree(ti, ett_oaihdr) : NULL;
}

// Eight bytes, shown as they stand and explained as
// "<byte>:<byte>:<byte>.<40-bit little-endian number>".
void dissect_sniffer_time(tvbuff_t *tvb, proto_tree *tree, gint offset)
{
    if (!tree)
        return;
    proto_item *ti = proto_tree_add_item(tree, hf_oaihdr_snftime, tvb, offset, 8, ENC_BIG_ENDIAN);
    const guint first = tvb_get_guint8(tvb, offset);
    const guint second = tvb_get_guint8(tvb, offset + 1);
    const guint third = tvb_get_guint8(tvb, offset + 2);
    const guint64 fourth = tvb_get_letoh40(tvb, offset + 3);
    proto_item_append_text(ti, " Time: %u:%u:%u.%" G_GINT64_MODIFIER "u", first, second, third, fourth);
}

// Returns the header length.
gint dissect_802154_header(tvbuff_t *tvb, proto_tree *tree, guint8 frame_kind)
{
    proto_tree *oai_tree = add_header_tree(tvb, tree, kProtocolItemLength);
    add_field(oai_tree, hf_oaihdr_channel, tvb, 1, 1);
    gint time_offset = 3;
    if (frame_kind == kFrameKind802154ModeBand) {
        add_field(oai_tree, hf_oaihdr_mode, tvb, 2, 1);
        add_field(oai_tree, hf_oaihdr_band, tvb, 3, 1);
        time_offset = 5;
    }
    add_field(oai_tree, hf_oaihdr_lqi, tvb, time_offset - 1, 1);
    dissect_sniffer_time(tvb, oai_tree, time_offset);
    return time_offset + 8;
}

// Fills the frame's BleContext and returns the header length.
gint dissect_ble_header(tvbuff_t *tvb, proto_tree *tree, BleContext *context)
{
    const guint8 decryption_status = tvb_get_guint8(tvb, 6);
    proto_tree *oai_tree = add_header_tree(tvb, tree,
        decryption_status == kDecryptedSuccessfully ? kProtocolItemLength : kProtocolItemLengthBleWithoutMic);
    add_field(oai_tree, hf_oaihdr_side, tvb, 1, 1);
    add_field(oai_tree, hf_oaihdr_channel, tvb, 2, 1);
    add_field(oai_tree, hf_oaihdr_rssi, tvb, 3, 1);
    add_field(oai_tree, hf_oaihdr_counter, tvb, 4, 1);
    add_field(oai_tree, hf_oaihdr_crc_status, tvb, 5, 1);
    add_field(oai_tree, hf_oaihdr_decryption_status, tvb, 6, 1);

    const guint8 id_kind = tvb_get_guint8(tvb, 7);
    guint32 id_parameter = 0;
    gint offset = 8;
    if (id_kind == kIdKindConnection || id_kind == kIdKindPeriodic) {
        const int hf_id = id_kind == kIdKindConnection ? hf_oaihdr_connection_id : hf_oaihdr_periodic_id;
        add_field(oai_tree, hf_id, tvb, 8, 1);
        id_parameter = tvb_get_guint24(tvb, 9, ENC_LITTLE_ENDIAN);
        offset = 12;
    }

    const guint8 aux_byte = tvb_get_guint8(tvb, offset);
    add_field(oai_tree, hf_oaihdr_ble_phy, tvb, offset + 1, 1);
    offset += 2;

    if (decryption_status == kDecryptedSuccessfully) {
        add_field(oai_tree, hf_oaihdr_encrypted_mic, tvb, offset, 4);
        offset += 4;
    }

    context->channel = tvb_get_guint8(tvb, 2);
    context->side = tvb_get_guint8(tvb, 1);
    context->idKind = id_kind;
    context->idParameter = id_parameter;
    context->auxByte = aux_byte;
    context->decryptionStatus = decryption_status;
    context->crcStatus = tvb_get_guint8(tvb, 5);
    return offset;
}

// Without a "btle_ex" the BLE frame still shows, as bytes.
void hand_off_ble(tvbuff_t *ble_tvb, packet_info *pinfo, proto_tree *tree, BleContext *context)
{
    if (btle_ex_handle)
        call_dissector_with_data(btle_ex_handle, ble_tvb, pinfo, tree, context);
    else
        call_data_dissector(ble_tvb, pinfo, tree);
}

// No length checks here: every read and item goes through the tvb accessors,
// whose bounds exception ends a cut-short frame before anything is handed on.
int dissect_oaihdr(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void * /*data*/)
{
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Frame Information");
    col_clear(pinfo->cinfo, COL_INFO);

    const guint8 frame_kind = tvb_get_guint8(tvb, 0);
    if (frame_kind == kFrameKindBle) {
        BleContext *context = static_cast<BleContext *>(wmem_alloc0(wmem_packet_scope(), sizeof(BleContext)));
        const gint header_length = dissect_ble_header(tvb, tree, context);
        hand_off_ble(tvb_new_subset_remaining(tvb, header_length), pinfo, tree, context);
    } else {
        const gint header_length = dissect_802154_header(tvb, tree, frame_kind);
        call_dissector(wpan_handle, tvb_new_subset_remaining(tvb, header_length), pinfo, tree);
    }
    return tvb_captured_length(tvb);
}

}  // namespace

void proto_register_oaihdr(void)
{
    proto_oaihdr = proto_register_protocol("Orvanta Adapter Information", "OAI", "oaihdr");
    proto_register_field_array(proto_oaihdr, hf, array_length(hf));
    proto_register_subtree_array(ett, array_length(ett));
}

// Runs after every protocol, those of other plug-ins included, has
// registered, so "btle_ex" is found whichever plug-in provides it.
void proto_reg_handoff_oaihdr(void)
{
    dissector_handle_t oaihdr_handle = create_dissector_handle(dissect_oaihdr, proto_oaihdr);
    dissector_add_uint("ethertype", kOaiEthertype, oaihdr_handle);
    wpan_handle = find_dissector("wpan");
    btle_ex_handle = find_dissector("btle_ex");
}
