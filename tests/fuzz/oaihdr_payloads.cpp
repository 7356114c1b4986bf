// SPDX-License-Identifier: BSD-3-Clause
#include "oaihdr_payloads.h"

#include <algorithm>

#include "adapter_header.h"
#include "radio_frames.h"
#include "reference_fcs.h"

namespace oaihdrfuzz {

using oaiformat::HasBleId;
using oaiformat::HasBleMic;
using oaiformat::kFrameKind802154;
using oaiformat::kFrameKind802154ModeBand;
using oaiformat::kFrameKindBle;
using oaiformat::kFrameKindOffset;
using oaiformat::LayoutOfFrameKind;
namespace ble = oaiformat::ble;
namespace ieee802154 = oaiformat::ieee802154;
namespace modeband = oaiformat::modeband;

namespace {

// Builds adapter-header payloads from one seeded random engine. PayloadGenerator first walks the
// named layouts through the cut lengths, then mixes valid, truncated, random and mutated payloads
// in turn, with index_ choosing the kind. ValidPayload writes the header front to back and appends
// a radio frame from Ieee802154Frame or BleRadioFrame; the cut and mutated payloads start from its
// result. All draws come from the same engine, so adding, dropping or reordering one can change
// the payloads that follow for a given seed. HeaderCutShort and ShownChannel read a finished
// payload back to say what its bytes call for.
constexpr std::size_t kMax802154Frame = 127;

uint8_t RandomByte(std::mt19937& rng) { return static_cast<uint8_t>(rng()); }

std::size_t Uniform(std::mt19937& rng, std::size_t low, std::size_t high)
{
    return std::uniform_int_distribution<std::size_t>(low, high)(rng);
}

template <typename T>
T Pick(std::mt19937& rng, std::initializer_list<T> choices)
{
    return *(choices.begin() + Uniform(rng, 0, choices.size() - 1));
}

void AppendRandom(Bytes& bytes, std::mt19937& rng, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(RandomByte(rng));
}

// A data frame with short or extended addresses, or an acknowledgement, with
// its FCS: what a board hands over from the air when nothing went wrong.
Bytes Ieee802154Frame(std::mt19937& rng, std::size_t minimumLength)
{
    enum Shape { kDataShort, kDataExtended, kAck };
    Shape shape = Pick(rng, {kDataShort, kDataShort, kDataExtended, kAck});
    // An acknowledgement is 3 + 2 = 5 bytes and has no payload to grow, so a longer minimum turns
    // it into a short-address data frame.
    if (minimumLength > 5)
        shape = shape == kAck ? kDataShort : shape;
    Bytes frame;
    switch (shape) {
    case kAck:
        frame = {0x02, 0x00, RandomByte(rng)};
        break;
    case kDataShort:
        // Data, PAN ID compression, short destination and source.
        frame = {0x41, 0x88, RandomByte(rng)};
        AppendRandom(frame, rng, 2 + 2 + 2);
        break;
    case kDataExtended:
        // Data, PAN ID compression, extended destination and source.
        frame = {0x41, 0xCC, RandomByte(rng)};
        AppendRandom(frame, rng, 2 + 8 + 8);
        break;
    }
    if (shape != kAck) {
        // The 2 keeps space for the FCS. A short-address header is 9 bytes and leaves 127 - 9 - 2
        // = 116; an extended one is 21 and leaves 104.
        const std::size_t room = kMax802154Frame - frame.size() - 2;
        const std::size_t wanted = minimumLength > frame.size() + 2 ? minimumLength - frame.size() - 2 : 0;
        // Capping wanted at room keeps the frame within 127 bytes even for a larger minimum. With
        // a minimum of 41 and short addresses, wanted is 30, so 30 to 40 bytes are added and the
        // frame ends up with 41 to 51.
        AppendRandom(frame, rng, Uniform(rng, std::min(wanted, room), std::max(std::min(wanted, room), std::size_t{40})));
    }
    const uint16_t fcs = testbed::ReferenceFcs(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(fcs));
    frame.push_back(static_cast<uint8_t>(fcs >> 8));
    return frame;
}

// Random bytes, or half the time a link-layer packet with a correct CRC
// (advertising or data, random PDU) for Wireshark's BLE dissector to take apart.
Bytes BleRadioFrame(std::mt19937& rng, std::size_t minimumLength)
{
    const std::size_t length = Uniform(rng, minimumLength, minimumLength + 48);
    Bytes frame;
    if (rng() & 1) {
        AppendRandom(frame, rng, length);
        return frame;
    }
    // The 9 bytes are 4 + 2 + 3, so a length of 41 leaves 32. Below 9 the body is empty and the
    // packet comes out longer than length.
    const std::size_t pduLength = length > 9 ? length - 9 : 0;  // access address, header, CRC
    Bytes pdu = {RandomByte(rng), static_cast<uint8_t>(pduLength)};
    AppendRandom(pdu, rng, pduLength);
    const bool advertising = rng() & 1;
    return boardframes::BleLinkLayerPacket(advertising ? boardframes::kBleAdvertisingAccessAddress
                                                       : static_cast<uint32_t>(rng()),
                                           advertising ? boardframes::kBleAdvertisingCrcInitial : rng() & 0xFFFFFF,
                                           pdu);
}

Layout RandomLayout(std::mt19937& rng)
{
    Layout layout{};
    layout.frameKind = Pick<uint8_t>(rng, {0, 1, 2, 2, 2, 3, 255, RandomByte(rng)});
    layout.idKind = Pick<uint8_t>(rng, {0, 1, 2, RandomByte(rng)});
    layout.decryptionStatus = Pick<uint8_t>(rng, {0, 1, 2, RandomByte(rng)});
    return layout;
}

}  // namespace

const std::vector<Layout>& NamedLayouts()
{
    // Built once, on the first call. The order of the 4 + 16 = 20 entries matters, because
    // Systematic and Mixed pick them by position.
    static const std::vector<Layout> layouts = [] {
        std::vector<Layout> all;
        for (uint8_t kind : {0, 1, 3, 255})
            all.push_back({kind, 0, 0});
        for (uint8_t idKind : {0, 1, 2, 255})
            for (uint8_t decryption : {0, 1, 2, 255})
                all.push_back({kFrameKindBle, idKind, decryption});
        return all;
    }();
    return layouts;
}

Bytes ValidPayload(const Layout& layout, std::mt19937& rng, std::size_t minimumRadioLength)
{
    Bytes payload = {layout.frameKind};
    if (layout.frameKind == kFrameKindBle) {
        AppendRandom(payload, rng, ble::kDecryptionStatus - ble::kSide);  // side, channel, RSSI, counter, CRC status
        payload.push_back(layout.decryptionStatus);
        payload.push_back(layout.idKind);
        if (HasBleId(layout.idKind))
            AppendRandom(payload, rng, ble::kIdLength);
        AppendRandom(payload, rng, ble::kAuxAndPhyLength);
        if (HasBleMic(layout.decryptionStatus))
            AppendRandom(payload, rng, ble::kMicLength);
        const Bytes radio = BleRadioFrame(rng, minimumRadioLength);
        payload.insert(payload.end(), radio.begin(), radio.end());
        return payload;
    }
    // A kind that does not map to the mode-and-band layout gets the plain 802.15.4 header, and the
    // two BLE values play no part. The frame kind is already in the payload, hence the - 1 below.
    const bool modeBand = LayoutOfFrameKind(layout.frameKind) == oaiformat::Layout::kIeee802154ModeBand;
    // Channel (mode, band) LQI, sniffer time.
    AppendRandom(payload, rng, (modeBand ? modeband::kRadioFrame : ieee802154::kRadioFrame) - 1);
    const Bytes radio = Ieee802154Frame(rng, minimumRadioLength);
    payload.insert(payload.end(), radio.begin(), radio.end());
    return payload;
}

std::optional<std::size_t> HeaderLength(const Bytes& payload)
{
    return oaiformat::HeaderLength(payload.data(), payload.size());
}

bool HeaderCutShort(const Bytes& payload)
{
    // No length means that the deciding bytes themselves are missing. A payload exactly as long as
    // its header is not cut short; its radio frame is just empty.
    const auto length = HeaderLength(payload);
    return !length || payload.size() < *length;
}

std::optional<uint8_t> ShownChannel(const Bytes& payload)
{
    if (payload.empty())
        return std::nullopt;
    if (LayoutOfFrameKind(payload[kFrameKindOffset]) != oaiformat::Layout::kBle)
        return payload.size() > ieee802154::kChannel ? std::optional<uint8_t>(payload[ieee802154::kChannel])
                                                     : std::nullopt;
    // The bound is the decryption status, not the channel: a BLE payload of 5 bytes contains its
    // channel byte but still gives none.
    return payload.size() > ble::kDecryptionStatus ? std::optional<uint8_t>(payload[ble::kChannel]) : std::nullopt;
}

PayloadGenerator::PayloadGenerator(uint32_t seed) : rng_(seed) {}

Payload PayloadGenerator::Next()
{
    // Each layout takes 41 cuts and one whole payload, so with 20 layouts the numbers 0 to 839 are
    // systematic and Mixed starts at 840.
    Payload payload = index_ < NamedLayouts().size() * (kLongestCut + 2) ? Systematic() : Mixed();
    ++index_;
    return payload;
}

Payload PayloadGenerator::Systematic()
{
    const Layout& layout = NamedLayouts()[index_ / (kLongestCut + 2)];
    const std::size_t cut = index_ % (kLongestCut + 2);
    // Remainder 41 stands for the whole payload: number 41 is the first layout whole, number 42
    // the second layout cut to 0 bytes.
    if (cut > kLongestCut)
        return {ValidPayload(layout, rng_), Origin::Valid};
    // A radio frame of at least 41 bytes makes the payload longer than the largest cut, so resize
    // shortens it and never pads with zeros.
    Bytes bytes = ValidPayload(layout, rng_, kLongestCut + 1);
    bytes.resize(cut);
    return {bytes, Origin::Truncated};
}

Payload PayloadGenerator::Mixed()
{
    const std::size_t round = index_ / 4;
    switch (index_ % 4) {
    case 0:
        return {ValidPayload(RandomLayout(rng_), rng_), Origin::Valid};
    case 1: {
        // Walks every named layout through every cut length again and again.
        const auto& layouts = NamedLayouts();
        // The layout changes each round, the cut after every 20 rounds. Number 841 is round 210:
        // layout 210 % 20 = 10, cut 210 / 20 % 41 = 10. All 820 pairs take 3280 numbers.
        Bytes bytes = ValidPayload(layouts[round % layouts.size()], rng_, kLongestCut + 1);
        bytes.resize((round / layouts.size()) % (kLongestCut + 1));
        return {bytes, Origin::Truncated};
    }
    case 2: {
        Bytes bytes;
        const std::size_t length = Pick(rng_, {Uniform(rng_, 0, kLongestCut), Uniform(rng_, 0, 300)});
        AppendRandom(bytes, rng_, length);
        // Half of them claim one of the three layouts.
        if (!bytes.empty() && (rng_() & 1))
            bytes[kFrameKindOffset] = Pick<uint8_t>(rng_, {kFrameKind802154, kFrameKind802154ModeBand, kFrameKindBle});
        return {bytes, Origin::Random};
    }
    default:
        return {Mutate(ValidPayload(RandomLayout(rng_), rng_)), Origin::Mutated};
    }
}

Bytes PayloadGenerator::Mutate(Bytes bytes)
{
    const std::size_t edits = Uniform(rng_, 1, 4);
    for (std::size_t e = 0; e < edits; ++e) {
        // Drawn anew for each edit, as the one before may have changed the size. An empty payload
        // gives 0, where an insert still works.
        const std::size_t at = bytes.empty() ? 0 : Uniform(rng_, 0, bytes.size() - 1);
        switch (Uniform(rng_, 0, 6)) {
        case 0:
            if (!bytes.empty())
                bytes[at] ^= static_cast<uint8_t>(1u << Uniform(rng_, 0, 7));
            break;
        case 1:
            if (!bytes.empty())
                bytes[at] = RandomByte(rng_);
            break;
        case 2:
            // The values that switch layouts, in the places that decide them.
            if (bytes.size() > 7)
                bytes[Pick<std::size_t>(rng_, {kFrameKindOffset, ble::kDecryptionStatus, ble::kIdKind})] =
                    Pick<uint8_t>(rng_, {0, 1, 2, 0xFF});
            break;
        case 3:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), RandomByte(rng_));
            break;
        case 4:
            if (!bytes.empty())
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 5:
            // at is below the current size, so this drops at least one byte; an empty payload
            // stays empty.
            bytes.resize(at);
            break;
        default:
            AppendRandom(bytes, rng_, Uniform(rng_, 1, 8));
            break;
        }
    }
    return bytes;
}

// The same seed gives the same leading payloads whatever the count; it takes 840 to cover the
// whole systematic part.
std::vector<Payload> GeneratePayloads(std::size_t count, uint32_t seed)
{
    PayloadGenerator generator(seed);
    std::vector<Payload> payloads;
    payloads.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        payloads.push_back(generator.Next());
    return payloads;
}

}  // namespace oaihdrfuzz
