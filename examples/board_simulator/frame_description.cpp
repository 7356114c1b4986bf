// SPDX-License-Identifier: BSD-3-Clause
#include "frame_description.h"

#include <sstream>

namespace boardsim {

using oaiformat::HasBleId;
using oaiformat::HasBleMic;

// Kind 0 on channel 15 with LQI 200, time 1, 2, 3, 4 and 20 radio bytes gives "kind=0 channel=15
// lqi=200 snftime=1:2:3.4 radio_length=20". Key names, order and single spaces matter to whatever
// compares the line.
std::string Describe(const oaiformat::Ieee802154HeaderFields& header, size_t radioLength) {
    std::ostringstream text;
    text << "kind=" << (header.withModeAndBand ? 1 : 0) << " channel=" << unsigned(header.channel);
    if (header.withModeAndBand) text << " mode=" << unsigned(header.mode) << " band=" << unsigned(header.band);
    text << " lqi=" << unsigned(header.lqi) << " snftime=" << unsigned(header.time.first) << ':'
         << unsigned(header.time.second) << ':' << unsigned(header.time.third) << '.' << header.time.fourth
         << " radio_length=" << radioLength;
    return text.str();
}

std::string Describe(const oaiformat::BleHeaderFields& header, size_t radioLength) {
    std::ostringstream text;
    // RSSI goes through int to keep its sign, while the other small fields go through unsigned so
    // that they print as numbers.
    text << "kind=2 side=" << unsigned(header.side) << " channel=" << unsigned(header.channel)
         << " rssi=" << int(header.rssi) << " counter=" << unsigned(header.counter)
         << " crc_status=" << unsigned(header.crcStatus) << " decryption_status=" << unsigned(header.decryptionStatus)
         << " idkind=" << unsigned(header.idKind);
    if (header.idKind == oaiformat::kIdKindConnection) text << " connection_id=" << unsigned(header.id);
    if (header.idKind == oaiformat::kIdKindPeriodic) text << " periodic_id=" << unsigned(header.id);
    // The kind picks the name of the ID key above, but HasBleId decides whether the parameter is
    // shown.
    if (HasBleId(header.idKind)) text << " id_parameter=" << header.idParameter;
    text << " aux=" << unsigned(header.auxByte) << " ble_phy=" << unsigned(header.phy);
    // A header that calls for a MIC but holds none prints 0, where value() would throw.
    if (HasBleMic(header.decryptionStatus)) text << " encrypted_mic=" << header.mic.value_or(0);
    text << " radio_length=" << radioLength;
    return text.str();
}

}  // namespace boardsim
