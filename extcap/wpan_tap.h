// SPDX-License-Identifier: BSD-3-Clause
// The header of LINKTYPE_IEEE802_15_4_TAP (283), which Wireshark decodes as
// "wpan-tap": version 0, reserved 0, the header's length (u16), then TLVs
// (type u16, length u16, value padded to 4 bytes), all little-endian; the
// 802.15.4 frame follows with its FCS.
#ifndef CAPEXTCAP_WPAN_TAP_H
#define CAPEXTCAP_WPAN_TAP_H

#include <cstdint>
#include <optional>

#include "capture_records.h"

namespace capextcap {

namespace wpantap {
constexpr uint16_t kFcsTypeTlv = 0;
constexpr uint16_t kChannelTlv = 3;
constexpr uint16_t kSunPhyTlv = 4;
constexpr uint16_t kLqiTlv = 10;
constexpr uint8_t kFcs16Bit = 1;
constexpr uint8_t kChannelPageDefault = 0;
constexpr uint8_t kChannelPageSun = 9;  // SUN PHYs, channel plans of the standard
constexpr uint8_t kSunTypeFskB = 1;
}  // namespace wpantap

// The SUN PHY information TLV: band, PHY type and mode, as IEEE 802.15.4
// numbers them.
struct SunPhy {
    uint8_t band = 0;
    uint8_t type = 0;
    uint8_t mode = 0;
};

// The adapter header's band and mode codes (frame kind 1) in the standard's
// numbers, where they have one; docs/extcap.md gives the table.
std::optional<SunPhy> SunPhyFromAdapterCodes(uint8_t band, uint8_t mode);

struct WpanTapFields {
    uint16_t channel = 0;
    uint8_t page = wpantap::kChannelPageDefault;
    uint8_t lqi = 0;
    std::optional<SunPhy> sun;
};

// Appends the TAP header; the caller appends the 802.15.4 frame.
void AppendWpanTapHeader(const WpanTapFields& fields, Bytes& out);

}  // namespace capextcap

#endif
