// SPDX-License-Identifier: BSD-3-Clause
#include "adapter_header.h"

namespace oaiformat {
namespace {

// Reads a board's adapter header into fields and builds payloads back from such fields. Parsing
// takes two steps: HeaderLength works out the length from the kind byte and, for BLE, from two
// more bytes; ParseAdapterHeader then reads the fields only if that whole length is there. The
// builders place bytes by the order of their appends, so this order must stay in step with the
// offsets that the parser uses. Nothing is kept between calls.
uint64_t ReadLittle(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    // Starts at the last byte, the most significant: 01 02 03 gives 0x030201. The test comes
    // before the decrement, so the unsigned index ends at 0 and a count of 0 gives 0.
    for (size_t i = count; i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

uint32_t ReadBig32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

void AppendLittle(Bytes& out, uint64_t value, size_t count)
{
    // Only the low count bytes are written: with a count of 5, bits 40 and up of the value are
    // dropped.
    for (size_t i = 0; i < count; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

SnifferTime ReadSnifferTime(const uint8_t* time)
{
    return {time[kTimeFirst], time[kTimeSecond], time[kTimeThird], ReadLittle(time + kTimeFourth, kTimeFourthLength)};
}

void AppendSnifferTime(Bytes& out, const SnifferTime& time)
{
    out.push_back(time.first);
    out.push_back(time.second);
    out.push_back(time.third);
    AppendLittle(out, time.fourth, kTimeFourthLength);
}

void AppendRadioFrame(Bytes& out, const Bytes& radioFrame)
{
    // Not vector::insert: GCC 12 misreads it with small arrays as out of bounds.
    const size_t old = out.size();
    out.resize(old + radioFrame.size());
    for (size_t i = 0; i < radioFrame.size(); ++i)
        out[old + i] = radioFrame[i];
}

}  // namespace

std::optional<size_t> HeaderLength(const uint8_t* payload, size_t length)
{
    // Also ends an empty payload before its pointer is read.
    if (length <= kFrameKindOffset)
        return std::nullopt;
    switch (LayoutOfFrameKind(payload[kFrameKindOffset])) {
    case Layout::kIeee802154:
        return ieee802154::kRadioFrame;
    case Layout::kIeee802154ModeBand:
        return modeband::kRadioFrame;
    case Layout::kBle:
        break;
    }
    // The ID kind at offset 7 and the decryption status at 6 decide the length, so both must be
    // there first.
    if (length < ble::kFixedLength)
        return std::nullopt;
    // With idKind 0 and status 1 this is 8 + 4 + 2 + 4 = 18; with idKind 2 and status 0 it is 8 +
    // 2 = 10.
    return BleHeaderLength(payload[ble::kIdKind], payload[ble::kDecryptionStatus]);
}

std::optional<AdapterHeader> ParseAdapterHeader(const uint8_t* payload, size_t length)
{
    const std::optional<size_t> headerLength = HeaderLength(payload, length);
    // This one test covers the reads below, whose offsets all lie within the header. A length
    // equal to the header's passes: the radio frame is then empty.
    if (!headerLength || length < *headerLength)
        return std::nullopt;

    AdapterHeader header;
    header.layout = LayoutOfFrameKind(payload[kFrameKindOffset]);
    header.radioOffset = *headerLength;
    if (header.layout == Layout::kIeee802154) {
        Ieee802154HeaderFields& fields = header.ieee802154;
        fields.channel = payload[ieee802154::kChannel];
        fields.lqi = payload[ieee802154::kLqi];
        fields.time = ReadSnifferTime(payload + ieee802154::kSnifferTime);
    } else if (header.layout == Layout::kIeee802154ModeBand) {
        Ieee802154HeaderFields& fields = header.ieee802154;
        // Lets the parsed fields go to Ieee802154Payload and come out in the same layout.
        fields.withModeAndBand = true;
        fields.channel = payload[modeband::kChannel];
        fields.mode = payload[modeband::kMode];
        fields.band = payload[modeband::kBand];
        fields.lqi = payload[modeband::kLqi];
        fields.time = ReadSnifferTime(payload + modeband::kSnifferTime);
    } else {
        BleHeaderFields& fields = header.ble;
        fields.side = payload[ble::kSide];
        fields.channel = payload[ble::kChannel];
        // The byte is a signed number: 0xC4 (196) becomes -60.
        fields.rssi = static_cast<int8_t>(payload[ble::kRssi]);
        fields.counter = payload[ble::kCounter];
        fields.crcStatus = payload[ble::kCrcStatus];
        fields.decryptionStatus = payload[ble::kDecryptionStatus];
        fields.idKind = payload[ble::kIdKind];
        if (HasBleId(fields.idKind)) {
            fields.id = payload[ble::kId];
            fields.idParameter =
                static_cast<uint32_t>(ReadLittle(payload + ble::kIdParameter, ble::kIdParameterLength));
        }
        // The auxiliary byte, PHY and MIC move by four bytes with the ID, so they are read
        // relative to this pointer.
        const uint8_t* aux = payload + BleAuxOffset(fields.idKind);
        fields.auxByte = aux[ble::kAuxFromAux];
        fields.phy = aux[ble::kPhyFromAux];
        if (HasBleMic(fields.decryptionStatus))
            fields.mic = ReadBig32(aux + ble::kMicFromAux);
    }
    return header;
}

Bytes Ieee802154Payload(const Ieee802154HeaderFields& fields, const Bytes& radioFrame)
{
    Bytes out;
    out.reserve(modeband::kRadioFrame + radioFrame.size());
    // A kind such as 5, parsed as kind 0, is written as 0 here, since the fields do not keep the
    // original byte.
    out.push_back(fields.withModeAndBand ? kFrameKind802154ModeBand : kFrameKind802154);
    out.push_back(fields.channel);
    if (fields.withModeAndBand) {
        out.push_back(fields.mode);
        out.push_back(fields.band);
    }
    out.push_back(fields.lqi);
    AppendSnifferTime(out, fields.time);
    AppendRadioFrame(out, radioFrame);
    return out;
}

Bytes BlePayload(const BleHeaderFields& fields, const Bytes& radioFrame)
{
    Bytes out = {kFrameKindBle,  fields.side,      fields.channel,          static_cast<uint8_t>(fields.rssi),
                 fields.counter, fields.crcStatus, fields.decryptionStatus, fields.idKind};
    if (HasBleId(fields.idKind)) {
        out.push_back(fields.id);
        AppendLittle(out, fields.idParameter, ble::kIdParameterLength);
    }
    out.push_back(fields.auxByte);
    out.push_back(fields.phy);
    if (HasBleMic(fields.decryptionStatus)) {
        // The status byte already written promises a MIC. Without these four bytes a parser would
        // take the first four of the radio frame for it.
        const uint32_t mic = fields.mic.value_or(0);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(mic >> shift));
    }
    AppendRadioFrame(out, radioFrame);
    return out;
}

}  // namespace oaiformat
