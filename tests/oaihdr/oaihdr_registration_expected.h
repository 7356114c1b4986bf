// SPDX-License-Identifier: BSD-3-Clause
// What the plug-in registers, in the form of tshark -G fields and -G values:
// the same expectations for real tshark on Linux and for the Windows build
// under Wine.
#ifndef OAIHDR_REGISTRATION_EXPECTED_H
#define OAIHDR_REGISTRATION_EXPECTED_H

#include <string>
#include <vector>

namespace oaihdrtest {

// Columns: kind, name, filter name, type, protocol, display base, bitmask, description.
inline const std::vector<std::string>& ExpectedFieldLines()
{
    // The list is built on the first call and then shared by reference. FieldTable puts the
    // protocol's P line in front and compares whole vectors, so the order here has to be the order
    // in which tshark prints the fields, and an added, dropped or moved field fails the test.
    // Sniffer Time has an empty display base, which shows as two tabs in a row before the bitmask.
    static const std::vector<std::string> lines = {
        "F\tChannel\toaihdr.channel\tFT_UINT8\toaihdr\tBASE_DEC\t0x0\tChannel Value",
        "F\tLQI\toaihdr.lqi\tFT_UINT8\toaihdr\tBASE_DEC\t0x0\tLink Quality Indicator",
        "F\tSniffer Time\toaihdr.snftime\tFT_EUI64\toaihdr\t\t0x0\tTime received from sniffer",
        "F\tMode\toaihdr.mode\tFT_UINT8\toaihdr\tBASE_DEC\t0x0\tMode",
        "F\tBand\toaihdr.band\tFT_UINT8\toaihdr\tBASE_DEC\t0x0\tBand",
        "F\tRSSI\toaihdr.rssi\tFT_INT8\toaihdr\tBASE_DEC\t0x0\tRSSI",
        "F\tPacket Counter\toaihdr.counter\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tPacket Counter",
        "F\tSide\toaihdr.side\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tSide",
        "F\tConnection ID\toaihdr.connection_id\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tConnection ID",
        "F\tPHY\toaihdr.ble_phy\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tPHY",
        "F\tPeriodic ID\toaihdr.periodic_id\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tPeriodic ID",
        "F\tCRC Status\toaihdr.crc_status\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tCRC Status",
        "F\tSecurity Status\toaihdr.decryption_status\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tFrame Decryption Status",
        "F\tEncrypted MIC:\toaihdr.encrypted_mic\tFT_UINT32\toaihdr\tBASE_HEX\t0x0\tEncrypted MIC:",
    };
    return lines;
}

// Columns: kind, filter name, value, text. Fields without value texts, such as the channel, the
// LQI and the RSSI, have no line here. The way a value is written goes with the field's display
// base: a BASE_DEC mode shows as 253, a BASE_HEX side as 0x1.
inline const std::vector<std::string>& ExpectedValueLines()
{
    // Compared as a whole and in order, with the texts matched to the last character, so the blank
    // that ends "500kbps " counts. A mode byte of 0xFD falls on the line for 253, which is why a
    // display filter can name that mode as "O-QPSK" as well as by number.
    static const std::vector<std::string> lines = {
        "V\toaihdr.mode\t0\tMR-FSK operating mode 1",
        "V\toaihdr.mode\t1\tMR-FSK operating mode 2",
        "V\toaihdr.mode\t2\tMR-FSK operating mode 3",
        "V\toaihdr.mode\t3\tMR-FSK operating mode 4",
        "V\toaihdr.mode\t4\tARIB Mode 1",
        "V\toaihdr.mode\t5\tARIB Mode 2",
        "V\toaihdr.mode\t6\tARIB Mode 3",
        "V\toaihdr.mode\t253\tO-QPSK",
        "V\toaihdr.mode\t254\tUnknonwnO-QPSK",
        "V\toaihdr.band\t2\t470 510MHz",
        "V\toaihdr.band\t3\t779 787MHz",
        "V\toaihdr.band\t4\t863 870MHz",
        "V\toaihdr.band\t7\t902 928MHz",
        "V\toaihdr.band\t9\t920 928MHz",
        "V\toaihdr.band\t13\t2.4GHz",
        "V\toaihdr.band\t254\tUnknown",
        "V\toaihdr.side\t0x0\tUnknown",
        "V\toaihdr.side\t0x1\tSide 1",
        "V\toaihdr.side\t0x2\tSide 2",
        "V\toaihdr.side\t0x3\tMaster",
        "V\toaihdr.side\t0x4\tSlave",
        "V\toaihdr.ble_phy\t0x0\t1MBPS",
        "V\toaihdr.ble_phy\t0x1\t2MBPS",
        "V\toaihdr.ble_phy\t0x2\t125kbps",
        "V\toaihdr.ble_phy\t0x3\t500kbps ",
        "V\toaihdr.crc_status\t0x0\tCRC failed",
        "V\toaihdr.crc_status\t0x1\tCRC OK",
        "V\toaihdr.decryption_status\t0x0\tUnencrypted",
        "V\toaihdr.decryption_status\t0x1\tDecrypted successfully",
        "V\toaihdr.decryption_status\t0x2\tUnable to decrypt",
    };
    return lines;
}

}  // namespace oaihdrtest

#endif
