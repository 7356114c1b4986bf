// SPDX-License-Identifier: GPL-2.0-or-later
/* Dissector of the adapter header that the sniffer boards put in front of
 * each radio frame in Ethernet frames of EtherType 0xFFF1. The radio frame
 * behind it goes to the IEEE 802.15.4 dissector or, with a BleContext, to the
 * BLE dissector registered as "btle_ex"; without one, BLE frames go to
 * Wireshark's own btle_rf in a link-type-256 record built from the header.
 *
 * Offsets count from the first byte after the EtherType. One byte a field
 * unless drawn wider; the header is written by the boards, not by us.
 *
 * 802.15.4 (frame kind 0, and every kind other than 1 and 2):
 *
 *   0      1         2     3                              11
 *  +------+---------+-----+------------------------------+----------------
 *  | kind | channel | LQI |   sniffer time (8 bytes)     | 802.15.4 frame
 *  +------+---------+-----+------------------------------+----------------
 *
 * 802.15.4 with mode and band (frame kind 1):
 *
 *   0      1         2      3      4     5                              13
 *  +------+---------+------+------+-----+------------------------------+-------
 *  | kind | channel | mode | band | LQI |   sniffer time (8 bytes)     | frame
 *  +------+---------+------+------+-----+------------------------------+-------
 *
 * Sniffer time, shown as its 8 bytes and explained as "a:b:c.d":
 *
 *   t     t+1   t+2   t+3
 *  +-----+-----+-----+----------------------------------+
 *  |  a  |  b  |  c  | d: 40 bits, little-endian        |
 *  +-----+-----+-----+----------------------------------+
 *
 * BLE (frame kind 2); the ID part only with idKind 0 (connection) or 1
 * (periodic), the MIC only with decryption status 1:
 *
 *   0      1      2         3      4         5     6           7
 *  +------+------+---------+------+---------+-----+-----------+--------+
 *  | kind | side | channel | RSSI | counter | CRC | decryption| idKind |
 *  +------+------+---------+------+---------+-----+-----------+--------+
 *   8      9                  p=12 (p=8 without the ID part)
 *  +------+------------------+-----+-----+---------------------+------------
 *  |  ID  | 24-bit value, LE | aux | PHY | MIC, big-endian (4) | BLE frame
 *  +------+------------------+-----+-----+---------------------+------------
 *
 * So the BLE frame begins at 10, 14 or 18. The RSSI is signed. The protocol
 * item covers offsets 1 to 10 for both 802.15.4 layouts, and 1 to 6 (1 to 10
 * with a MIC) for BLE, whatever the header's real length.
 */
#include "packet-oaihdr.h"

#include "wireshark_compat.h"

#include "adapter_header.h"
#include "ble_context.h"
#include "btle_rf.h"

namespace {

using namespace oaiformat;

const BtleRfFlavour kBtleRfFlavour = BtleRfFlavourFor(OAIHDR_WIRESHARK_MAJOR, OAIHDR_WIRESHARK_MINOR);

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
dissector_handle_t btle_rf_handle;

oaihdr_bool_preference ble_fallback = TRUE;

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
    { kSideUnknown, "Unknown" },
    { kSide1, "Side 1" },
    { kSide2, "Side 2" },
    { kSideMaster, "Master" },
    { kSideSlave, "Slave" },
    { 0, NULL }
};

const value_string oaihdr_ble_phy_vals[] = {
    { kPhy1M, "1MBPS" },
    { kPhy2M, "2MBPS" },
    { kPhyCoded125k, "125kbps" },
    { kPhyCoded500k, "500kbps " },
    { 0, NULL }
};

const value_string oaihdr_crc_status_vals[] = {
    { kCrcFailed, "CRC failed" },
    { kCrcOk, "CRC OK" },
    { 0, NULL }
};

const value_string oaihdr_decryption_status_vals[] = {
    { kUnencrypted, "Unencrypted" },
    { kDecrypted, "Decrypted successfully" },
    { kUnableToDecrypt, "Unable to decrypt" },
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
      { "Sniffer Time", "oaihdr.snftime", OAIHDR_FT_EUI64, BASE_NONE, NULL, 0x0,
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
proto_item *add_field(proto_tree *tree, int hf, tvbuff_t *tvb, size_t offset, gint length)
{
    return tree ? proto_tree_add_item(tree, hf, tvb, static_cast<gint>(offset), length, ENC_BIG_ENDIAN) : NULL;
}

guint8 get_byte(tvbuff_t *tvb, size_t offset)
{
    return oaihdr_tvb_get_uint8(tvb, static_cast<gint>(offset));
}

proto_tree *add_header_tree(tvbuff_t *tvb, proto_tree *tree, gint length)
{
    proto_item *ti = tree ? proto_tree_add_item(tree, proto_oaihdr, tvb, kProtocolItemOffset, length, ENC_BIG_ENDIAN)
                          : NULL;
    return ti ? proto_item_add_subtree(ti, ett_oaihdr) : NULL;
}

void dissect_sniffer_time(tvbuff_t *tvb, proto_tree *tree, size_t offset)
{
    if (!tree)
        return;
    proto_item *ti = add_field(tree, hf_oaihdr_snftime, tvb, offset, kSnifferTimeLength);
    const guint first = get_byte(tvb, offset + kTimeFirst);
    const guint second = get_byte(tvb, offset + kTimeSecond);
    const guint third = get_byte(tvb, offset + kTimeThird);
    const guint64 fourth = tvb_get_letoh40(tvb, static_cast<gint>(offset + kTimeFourth));
    proto_item_append_text(ti, " Time: %u:%u:%u.%" G_GINT64_MODIFIER "u", first, second, third, fourth);
}

// Returns the header length.
size_t dissect_802154_header(tvbuff_t *tvb, proto_tree *tree, guint8 frame_kind)
{
    proto_tree *oai_tree = add_header_tree(tvb, tree, kProtocolItemLength);
    if (LayoutOfFrameKind(frame_kind) == Layout::kIeee802154ModeBand) {
        add_field(oai_tree, hf_oaihdr_channel, tvb, modeband::kChannel, 1);
        add_field(oai_tree, hf_oaihdr_mode, tvb, modeband::kMode, 1);
        add_field(oai_tree, hf_oaihdr_band, tvb, modeband::kBand, 1);
        add_field(oai_tree, hf_oaihdr_lqi, tvb, modeband::kLqi, 1);
        dissect_sniffer_time(tvb, oai_tree, modeband::kSnifferTime);
        return modeband::kRadioFrame;
    }
    add_field(oai_tree, hf_oaihdr_channel, tvb, ieee802154::kChannel, 1);
    add_field(oai_tree, hf_oaihdr_lqi, tvb, ieee802154::kLqi, 1);
    dissect_sniffer_time(tvb, oai_tree, ieee802154::kSnifferTime);
    return ieee802154::kRadioFrame;
}

// Reads the fields that the BLE hand-offs need (the counter, ID and MIC are
// only shown) and returns the header length.
size_t dissect_ble_header(tvbuff_t *tvb, proto_tree *tree, BleHeaderFields *fields)
{
    fields->decryptionStatus = get_byte(tvb, ble::kDecryptionStatus);
    proto_tree *oai_tree = add_header_tree(tvb, tree,
                                           HasBleMic(fields->decryptionStatus) ? kProtocolItemLength : kProtocolItemLengthBleWithoutMic);
    add_field(oai_tree, hf_oaihdr_side, tvb, ble::kSide, 1);
    add_field(oai_tree, hf_oaihdr_channel, tvb, ble::kChannel, 1);
    add_field(oai_tree, hf_oaihdr_rssi, tvb, ble::kRssi, 1);
    add_field(oai_tree, hf_oaihdr_counter, tvb, ble::kCounter, 1);
    add_field(oai_tree, hf_oaihdr_crc_status, tvb, ble::kCrcStatus, 1);
    add_field(oai_tree, hf_oaihdr_decryption_status, tvb, ble::kDecryptionStatus, 1);
    fields->side = get_byte(tvb, ble::kSide);
    fields->channel = get_byte(tvb, ble::kChannel);
    fields->rssi = static_cast<int8_t>(get_byte(tvb, ble::kRssi));
    fields->crcStatus = get_byte(tvb, ble::kCrcStatus);

    fields->idKind = get_byte(tvb, ble::kIdKind);
    if (HasBleId(fields->idKind)) {
        add_field(oai_tree, fields->idKind == kIdKindConnection ? hf_oaihdr_connection_id : hf_oaihdr_periodic_id,
                  tvb, ble::kId, 1);
        fields->idParameter = oaihdr_tvb_get_uint24(tvb, ble::kIdParameter, ENC_LITTLE_ENDIAN);
    }

    const size_t aux = BleAuxOffset(fields->idKind);
    fields->auxByte = get_byte(tvb, aux + ble::kAuxFromAux);
    add_field(oai_tree, hf_oaihdr_ble_phy, tvb, aux + ble::kPhyFromAux, 1);
    fields->phy = get_byte(tvb, aux + ble::kPhyFromAux);

    if (HasBleMic(fields->decryptionStatus))
        add_field(oai_tree, hf_oaihdr_encrypted_mic, tvb, aux + ble::kMicFromAux, ble::kMicLength);
    return BleHeaderLength(fields->idKind, fields->decryptionStatus);
}

void hand_off_802154(tvbuff_t *radio_tvb, packet_info *pinfo, proto_tree *tree)
{
    if (wpan_handle)
        call_dissector(wpan_handle, radio_tvb, pinfo, tree);
    else
        call_data_dissector(radio_tvb, pinfo, tree);
}

void hand_off_ble_to_btle_ex(tvbuff_t *radio_tvb, packet_info *pinfo, proto_tree *tree, const BleHeaderFields &fields)
{
    BleContext *context = static_cast<BleContext *>(wmem_alloc0(oaihdr_packet_pool(pinfo), sizeof(BleContext)));
    context->channel = fields.channel;
    context->side = fields.side;
    context->idKind = fields.idKind;
    context->idParameter = fields.idParameter;
    context->auxByte = fields.auxByte;
    context->decryptionStatus = fields.decryptionStatus;
    context->crcStatus = fields.crcStatus;
    call_dissector_with_data(btle_ex_handle, radio_tvb, pinfo, tree, context);
}

// The radio frame behind the pseudo-header of LINKTYPE_BLUETOOTH_LE_LL_WITH_PHDR,
// as a buffer of its own that the bytes pane shows. It keeps the radio
// frame's reported length, so that a frame cut by the capture's snapshot
// length shows as such, not as malformed. btle_rf reads its data argument as
// its own type, so it gets none.
void hand_off_ble_to_btle_rf(tvbuff_t *tvb, tvbuff_t *radio_tvb, packet_info *pinfo, proto_tree *tree,
                             const BleHeaderFields &fields)
{
    const guint radio_length = tvb_captured_length(radio_tvb);
    const guint8 *radio = tvb_get_ptr(radio_tvb, 0, radio_length);
    const size_t record_length = BtleRfPacketLength(fields, radio_length, kBtleRfFlavour);
    guint8 *record = static_cast<guint8 *>(wmem_alloc(oaihdr_packet_pool(pinfo), record_length));
    WriteBtleRfPacket(fields, radio, radio_length, kBtleRfFlavour, record);
    const size_t reported_length = record_length + (tvb_reported_length(radio_tvb) - radio_length);
    tvbuff_t *record_tvb = tvb_new_child_real_data(tvb, record, static_cast<guint>(record_length),
                                                   static_cast<gint>(reported_length));
    add_new_data_source(pinfo, record_tvb, "BLE RF");
    call_dissector(btle_rf_handle, record_tvb, pinfo, tree);
}

void hand_off_ble(tvbuff_t *tvb, tvbuff_t *radio_tvb, packet_info *pinfo, proto_tree *tree,
                  const BleHeaderFields &fields)
{
    if (btle_ex_handle)
        hand_off_ble_to_btle_ex(radio_tvb, pinfo, tree, fields);
    else if (ble_fallback && btle_rf_handle)
        hand_off_ble_to_btle_rf(tvb, radio_tvb, pinfo, tree, fields);
    else
        call_data_dissector(radio_tvb, pinfo, tree);
}

// No length checks here: every read and item goes through the tvb accessors,
// whose bounds exception ends a cut-short frame before anything is handed on.
int dissect_oaihdr(tvbuff_t *tvb, packet_info *pinfo, proto_tree *tree, void * /*data*/)
{
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Frame Information");
    col_clear(pinfo->cinfo, COL_INFO);

    const guint8 frame_kind = get_byte(tvb, kFrameKindOffset);
    if (LayoutOfFrameKind(frame_kind) == Layout::kBle) {
        BleHeaderFields fields;
        const size_t header_length = dissect_ble_header(tvb, tree, &fields);
        hand_off_ble(tvb, tvb_new_subset_remaining(tvb, static_cast<gint>(header_length)), pinfo, tree, fields);
    } else {
        const size_t header_length = dissect_802154_header(tvb, tree, frame_kind);
        hand_off_802154(tvb_new_subset_remaining(tvb, static_cast<gint>(header_length)), pinfo, tree);
    }
    return tvb_captured_length(tvb);
}

}  // namespace

void proto_register_oaihdr(void)
{
    proto_oaihdr = proto_register_protocol("Orvanta Adapter Information", "OAI", "oaihdr");
    proto_register_field_array(proto_oaihdr, hf, array_length(hf));
    proto_register_subtree_array(ett, array_length(ett));

    module_t *oaihdr_module = prefs_register_protocol(proto_oaihdr, NULL);
    prefs_register_bool_preference(oaihdr_module, "ble_fallback",
                                   "Decode BLE frames with Wireshark's BLE dissector",
                                   "Decode BLE frames with Wireshark's BLE dissector when no btle_ex dissector is registered",
                                   &ble_fallback);
}

// Runs after every protocol, those of other plug-ins included, has
// registered, so "btle_ex" is found whichever plug-in provides it.
void proto_reg_handoff_oaihdr(void)
{
    dissector_handle_t oaihdr_handle = create_dissector_handle(dissect_oaihdr, proto_oaihdr);
    dissector_add_uint("ethertype", kEtherType, oaihdr_handle);
    wpan_handle = find_dissector("wpan");
    btle_ex_handle = find_dissector("btle_ex");
    btle_rf_handle = find_dissector("btle_rf");
}
