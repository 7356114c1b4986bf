-- SPDX-License-Identifier: BSD-3-Clause
-- The adapter header dissector written in Lua, for the benchmark only: the
-- same protocol, fields and hand-off as the C++ plug-in, so the two can be
-- timed over the same capture. Lua cannot hand a BleContext to "btle_ex";
-- BLE frames go on without it.
local oaihdr = Proto("oaihdr", "Orvanta Adapter Information")

local mode_vals = {
    [0] = "MR-FSK operating mode 1", [1] = "MR-FSK operating mode 2",
    [2] = "MR-FSK operating mode 3", [3] = "MR-FSK operating mode 4",
    [4] = "ARIB Mode 1", [5] = "ARIB Mode 2", [6] = "ARIB Mode 3",
    [253] = "O-QPSK", [254] = "UnknonwnO-QPSK",
}
local band_vals = {
    [2] = "470 510MHz", [3] = "779 787MHz", [4] = "863 870MHz", [7] = "902 928MHz",
    [9] = "920 928MHz", [13] = "2.4GHz", [254] = "Unknown",
}
local side_vals = { [0] = "Unknown", [1] = "Side 1", [2] = "Side 2", [3] = "Master", [4] = "Slave" }
local phy_vals = { [0] = "1MBPS", [1] = "2MBPS", [2] = "125kbps", [3] = "500kbps " }
local crc_vals = { [0] = "CRC failed", [1] = "CRC OK" }
local decryption_vals = { [0] = "Unencrypted", [1] = "Decrypted successfully", [2] = "Unable to decrypt" }

local f = oaihdr.fields
f.channel = ProtoField.uint8("oaihdr.channel", "Channel", base.DEC, nil, nil, "Channel Value")
f.lqi = ProtoField.uint8("oaihdr.lqi", "LQI", base.DEC, nil, nil, "Link Quality Indicator")
f.snftime = ProtoField.eui64("oaihdr.snftime", "Sniffer Time", base.NONE, "Time received from sniffer")
f.mode = ProtoField.uint8("oaihdr.mode", "Mode", base.DEC, mode_vals, nil, "Mode")
f.band = ProtoField.uint8("oaihdr.band", "Band", base.DEC, band_vals, nil, "Band")
f.rssi = ProtoField.int8("oaihdr.rssi", "RSSI", base.DEC, nil, nil, "RSSI")
f.counter = ProtoField.uint8("oaihdr.counter", "Packet Counter", base.HEX, nil, nil, "Packet Counter")
f.side = ProtoField.uint8("oaihdr.side", "Side", base.HEX, side_vals, nil, "Side")
f.connection_id = ProtoField.uint8("oaihdr.connection_id", "Connection ID", base.HEX, nil, nil, "Connection ID")
f.ble_phy = ProtoField.uint8("oaihdr.ble_phy", "PHY", base.HEX, phy_vals, nil, "PHY")
f.periodic_id = ProtoField.uint8("oaihdr.periodic_id", "Periodic ID", base.HEX, nil, nil, "Periodic ID")
f.crc_status = ProtoField.uint8("oaihdr.crc_status", "CRC Status", base.HEX, crc_vals, nil, "CRC Status")
f.decryption_status = ProtoField.uint8("oaihdr.decryption_status", "Security Status", base.HEX,
    decryption_vals, nil, "Frame Decryption Status")
f.encrypted_mic = ProtoField.uint32("oaihdr.encrypted_mic", "Encrypted MIC:", base.HEX, nil, nil, "Encrypted MIC:")

local wpan
local btle_ex
local data = Dissector.get("data")

local function dissect_802154(tvb, tree, kind)
    local sub = tree:add(oaihdr, tvb(1, 10))
    sub:add(f.channel, tvb(1, 1))
    local t = 3
    if kind == 1 then
        sub:add(f.mode, tvb(2, 1))
        sub:add(f.band, tvb(3, 1))
        t = 5
    end
    sub:add(f.lqi, tvb(t - 1, 1))
    local time = sub:add(f.snftime, tvb(t, 8))
    time:append_text(string.format(" Time: %u:%u:%u.%s", tvb(t, 1):uint(), tvb(t + 1, 1):uint(),
        tvb(t + 2, 1):uint(), tostring(tvb(t + 3, 5):le_uint64())))
    return t + 8
end

local function dissect_ble(tvb, tree)
    local s = tvb(6, 1):uint()
    local sub = tree:add(oaihdr, tvb(1, s == 1 and 10 or 6))
    sub:add(f.side, tvb(1, 1))
    sub:add(f.channel, tvb(2, 1))
    sub:add(f.rssi, tvb(3, 1))
    sub:add(f.counter, tvb(4, 1))
    sub:add(f.crc_status, tvb(5, 1))
    sub:add(f.decryption_status, tvb(6, 1))
    local id_kind = tvb(7, 1):uint()
    local p = 8
    if id_kind == 0 or id_kind == 1 then
        sub:add(id_kind == 0 and f.connection_id or f.periodic_id, tvb(8, 1))
        tvb(9, 3):le_uint()
        p = 12
    end
    tvb(p, 1):uint()
    sub:add(f.ble_phy, tvb(p + 1, 1))
    p = p + 2
    if s == 1 then
        sub:add(f.encrypted_mic, tvb(p, 4))
        p = p + 4
    end
    return p
end

function oaihdr.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "Frame Information"
    pinfo.cols.info:clear()
    local kind = tvb(0, 1):uint()
    if kind == 2 then
        local length = dissect_ble(tvb, tree)
        local radio = tvb:range(length):tvb()
        if btle_ex then btle_ex:call(radio, pinfo, tree) else data:call(radio, pinfo, tree) end
    else
        local length = dissect_802154(tvb, tree, kind)
        wpan:call(tvb:range(length):tvb(), pinfo, tree)
    end
    return tvb:len()
end

function oaihdr.init()
    wpan = Dissector.get("wpan")
    local ok, handle = pcall(Dissector.get, "btle_ex")
    btle_ex = ok and handle or nil
end

DissectorTable.get("ethertype"):add(0xFFF1, oaihdr)
