// SPDX-License-Identifier: BSD-3-Clause
#include <sstream>

#include "adapter_header.h"
#include "btle_rf.h"
#include "capture_format.h"
#include "wpan_tap.h"

namespace capextcap {
namespace {

constexpr uint16_t kLinkTypeIeee802154Tap = 283;
constexpr uint16_t kLinkTypeBtleWithPhdr = 256;
constexpr uint32_t kWpanInterface = 0;
constexpr uint32_t kBleInterface = 1;
constexpr uint32_t kRadioSnapshotLength = 262144;
constexpr size_t kEthernetHeaderLength = 14;
constexpr size_t kEtherTypeOffset = 12;
constexpr size_t kFcsLength = 2;

class RadioFormat : public CaptureFormat {
public:
    explicit RadioFormat(oaiformat::BtleRfFlavour flavour) : flavour_(flavour) {}

    void AppendStart(Bytes& out) const override {
        AppendPcapngSectionHeader(out);
        AppendPcapngInterface(out, kLinkTypeIeee802154Tap, kRadioSnapshotLength);
        AppendPcapngInterface(out, kLinkTypeBtleWithPhdr, kRadioSnapshotLength);
    }

    void AppendFrame(const Timestamp& time, const uint8_t* frame, size_t length, size_t wireLength,
                     Bytes& out) override {
        if (length < wireLength) {
            // Longer than any board frame: no adapter frame.
            ++notAdapterFrames_;
            return;
        }
        if (length < kEthernetHeaderLength ||
            (frame[kEtherTypeOffset] << 8 | frame[kEtherTypeOffset + 1]) != oaiformat::kEtherType) {
            ++notAdapterFrames_;
            return;
        }
        const uint8_t* payload = frame + kEthernetHeaderLength;
        const size_t payloadLength = length - kEthernetHeaderLength;
        const uint8_t kind = payloadLength ? payload[oaiformat::kFrameKindOffset] : 0;
        if (payloadLength && kind != oaiformat::kFrameKind802154 &&
            kind != oaiformat::kFrameKind802154ModeBand && kind != oaiformat::kFrameKindBle) {
            ++unknownKinds_;
            return;
        }
        const auto header = oaiformat::ParseAdapterHeader(payload, payloadLength);
        if (!header) {
            ++cutShort_;
            return;
        }
        const uint8_t* radio = payload + header->radioOffset;
        const size_t radioLength = payloadLength - header->radioOffset;
        if (header->layout == oaiformat::Layout::kBle) {
            if (radioLength < oaiformat::kBtleAccessAddressLength) {
                ++cutShort_;
                return;
            }
            AppendBle(time, header->ble, radio, radioLength, out);
        } else {
            if (radioLength < kFcsLength) {
                ++cutShort_;
                return;
            }
            AppendIeee802154(time, header->ieee802154, radio, radioLength, out);
        }
    }

    std::string Report() const override {
        const uint64_t left = cutShort_ + unknownKinds_ + notAdapterFrames_;
        if (!left) return {};
        std::ostringstream text;
        text << left << " frames left out of the radio capture: " << cutShort_ << " cut short, "
             << unknownKinds_ << " of an unknown frame kind, " << notAdapterFrames_
             << " not adapter frames";
        return text.str();
    }

private:
    void AppendIeee802154(const Timestamp& time, const oaiformat::Ieee802154HeaderFields& header,
                          const uint8_t* radio, size_t radioLength, Bytes& out) const {
        WpanTapFields tap;
        tap.channel = header.channel;
        tap.lqi = header.lqi;
        if (header.withModeAndBand) tap.sun = SunPhyFromAdapterCodes(header.band, header.mode);
        if (tap.sun) tap.page = wpantap::kChannelPageSun;
        const size_t begin = BeginPcapngPacket(out, kWpanInterface, time);
        AppendWpanTapHeader(tap, out);
        AppendBytes(out, radio, radioLength);
        EndPcapngPacket(out, begin);
    }

    void AppendBle(const Timestamp& time, const oaiformat::BleHeaderFields& header,
                   const uint8_t* radio, size_t radioLength, Bytes& out) const {
        const size_t begin = BeginPcapngPacket(out, kBleInterface, time);
        const size_t at = out.size();
        out.resize(at + oaiformat::BtleRfPacketLength(header, radioLength, flavour_));
        oaiformat::WriteBtleRfPacket(header, radio, radioLength, flavour_, out.data() + at);
        EndPcapngPacket(out, begin);
    }

    oaiformat::BtleRfFlavour flavour_;
    uint64_t cutShort_ = 0;
    uint64_t unknownKinds_ = 0;
    uint64_t notAdapterFrames_ = 0;
};

}  // namespace

std::unique_ptr<CaptureFormat> MakeRadioFormat(int wiresharkMajor, int wiresharkMinor) {
    return std::make_unique<RadioFormat>(
        oaiformat::BtleRfFlavourFor(wiresharkMajor, wiresharkMinor));
}

}  // namespace capextcap
