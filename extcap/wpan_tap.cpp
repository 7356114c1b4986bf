// SPDX-License-Identifier: BSD-3-Clause
#include "wpan_tap.h"

namespace capextcap {
namespace {

// The adapter header's MR-FSK operating modes 1 to 4 (codes 0 to 3) differ
// by band; each is one of the standard's FSK-B PHY modes:
//   0: 50 kb/s 2-FSK h=1.0 200 kHz    1: 100 kb/s 2-FSK h=1.0 400 kHz
//   2: 150 kb/s 2-FSK h=0.5 400 kHz   3: 200 kb/s 2-FSK h=0.5 400 kHz
//   4: 200 kb/s 4-FSK h=0.33 400 kHz  5: 200 kb/s 2-FSK h=1.0 600 kHz
//   6: 400 kb/s 4-FSK h=0.33 600 kHz
struct BandModes {
    uint8_t band;
    int modes[4];  // FSK-B mode of operating modes 1..4; -1: none
};

const BandModes kFskModes[] = {
    {2, {0, 1, 4, -1}},   // 470-510 MHz
    {3, {0, 1, 4, -1}},   // 779-787 MHz
    {4, {0, 1, 4, -1}},   // 863-870 MHz
    {7, {0, 2, 3, -1}},   // 902-928 MHz
    {9, {0, 1, 5, 6}},    // 920-928 MHz
    {13, {0, 2, 3, -1}},  // 2400-2483.5 MHz
};

constexpr uint8_t kLastFskModeCode = 3;

void AppendTlv(Bytes& out, uint16_t type, const Bytes& value) {
    AppendLe16(out, type);
    AppendLe16(out, static_cast<uint16_t>(value.size()));
    AppendBytes(out, value.data(), value.size());
    PadTo4(out);
}

}  // namespace

std::optional<SunPhy> SunPhyFromAdapterCodes(uint8_t band, uint8_t mode) {
    if (mode > kLastFskModeCode)
        return std::nullopt;  // ARIB modes, O-QPSK, unknown: no standard number
    for (const auto& entry : kFskModes) {
        if (entry.band != band) continue;
        if (entry.modes[mode] < 0) return std::nullopt;
        return SunPhy{band, wpantap::kSunTypeFskB, static_cast<uint8_t>(entry.modes[mode])};
    }
    return std::nullopt;
}

void AppendWpanTapHeader(const WpanTapFields& fields, Bytes& out) {
    const size_t begin = out.size();
    out.push_back(0);    // version
    out.push_back(0);    // reserved
    AppendLe16(out, 0);  // length, set below
    AppendTlv(out, wpantap::kFcsTypeTlv, {wpantap::kFcs16Bit});
    AppendTlv(out, wpantap::kChannelTlv,
              {static_cast<uint8_t>(fields.channel), static_cast<uint8_t>(fields.channel >> 8),
               fields.page});
    if (fields.sun)
        AppendTlv(out, wpantap::kSunPhyTlv, {fields.sun->band, fields.sun->type, fields.sun->mode});
    AppendTlv(out, wpantap::kLqiTlv, {fields.lqi});
    const size_t length = out.size() - begin;
    out[begin + 2] = static_cast<uint8_t>(length);
    out[begin + 3] = static_cast<uint8_t>(length >> 8);
}

}  // namespace capextcap
