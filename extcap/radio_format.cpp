// SPDX-License-Identifier: BSD-3-Clause
#include <sstream>

#include "adapter_header.h"
#include "btle_rf.h"
#include "capture_format.h"
#include "live_link.h"
#include "wpan_tap.h"

namespace capextcap {
namespace {

// Rewrites the adapter's Ethernet frames as a pcapng stream: 802.15.4 packets behind a TAP header,
// Bluetooth LE packets in the BTLE RF form. AppendFrame checks a frame, finds its radio part and
// hands it to the appender of its layout, which describes that radio's interface before its first
// packet. A frame that cannot be converted raises one counter by its reason, and LeftOut and the
// closing statistics report these. AppendStart has to come before any frame and AppendEnd after
// the last, since they write the section's header and its closing counts.
constexpr uint16_t kLinkTypeIeee802154Tap = 283;
constexpr uint16_t kLinkTypeBtleWithPhdr = 256;
// The interfaces announce the live capture's snapshot, and no packet is
// longer: a frame the live capture cut, or whose radio packet would exceed
// it, is left out as too long (no board frame comes near it).
constexpr uint32_t kRadioSnapshotLength = kSnapshotLength;

// The two radios, each an interface of the stream once its first frame comes.
enum Radio { kWpan, kBle, kRadios };
// Indexed by Radio, like kRadioName, interfaceId_ and written_: the entries must keep the enum's
// order.
constexpr uint16_t kRadioLinkType[kRadios] = {kLinkTypeIeee802154Tap, kLinkTypeBtleWithPhdr};
constexpr const char* kRadioName[kRadios] = {"IEEE 802.15.4", "Bluetooth LE"};
constexpr size_t kFcsLength = 2;

class RadioFormat : public CaptureFormat {
public:
    RadioFormat(oaiformat::BtleRfFlavour flavour, const RadioNames& names)
        : flavour_(flavour), names_(names) {}

    // No interface yet: libpcap's tools read a pcapng file only while every
    // interface has the first one's link type, so a capture of one radio
    // gets one interface.
    void AppendStart(Bytes& out) override { AppendPcapngSectionHeader(out, names_.application); }

    void AppendEnd(const LinkCounts& counts, Bytes& out) override {
        // The counts are the board's, the same for both radios; a capture
        // that wrote no frame still tells them, on the 802.15.4 interface.
        if (interfaces_ == 0) InterfaceOf(kWpan, out);
        for (int radio = 0; radio < kRadios; ++radio) {
            // No interface was described for this radio, so there is no id its statistics could
            // refer to.
            if (interfaceId_[radio] < 0) continue;
            InterfaceStatistics statistics;
            statistics.started = counts.started;
            statistics.taken = counts.ended;
            statistics.received = counts.received;
            statistics.dropped = counts.dropped;
            // The one count that is the radio's own. With 100 frames received, 60 written as
            // 802.15.4 and 30 as Bluetooth LE, both blocks say 100 received, and they say 60 and
            // 30 delivered.
            statistics.delivered = written_[radio];
            statistics.comment = Summary(counts);
            AppendPcapngStatistics(out, static_cast<uint32_t>(interfaceId_[radio]), statistics);
        }
    }

    void AppendFrame(const Timestamp& time, const uint8_t* frame, size_t length, size_t wireLength,
                     Bytes& out) override {
        // Tested first, so a frame cut by the snapshot counts as too long; cut short is kept for
        // frames whose own header or radio part lacks bytes.
        if (length < wireLength) {
            ++tooLong_;
            return;
        }
        if (!oaiformat::IsAdapterFrame(frame, length)) {
            ++notAdapterFrames_;
            return;
        }
        const uint8_t* payload = frame + oaiformat::kEthernetHeaderLength;
        // Unsigned: this relies on the check above having refused a frame shorter than its
        // Ethernet header, or the length would wrap.
        const size_t payloadLength = length - oaiformat::kEthernetHeaderLength;
        const uint8_t kind = payloadLength ? payload[oaiformat::kFrameKindOffset] : 0;
        // An empty payload has no kind to judge, so it passes here and is left to
        // ParseAdapterHeader.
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
            // Two bytes, the FCS alone, still pass; one byte or none is cut short.
            if (radioLength < kFcsLength) {
                ++cutShort_;
                return;
            }
            AppendIeee802154(time, header->ieee802154, radio, radioLength, out);
        }
    }

    // Empty when nothing was left out, which Summary relies on to drop the clause. A frame raises
    // at most one counter, so the sum is a number of frames: 3 cut short and 1 too long give 4.
    std::string LeftOut() const override {
        const uint64_t left = cutShort_ + unknownKinds_ + notAdapterFrames_ + tooLong_;
        if (!left) return {};
        std::ostringstream text;
        text << left << " frames left out of the radio capture: " << cutShort_ << " cut short, "
             << unknownKinds_ << " of an unknown frame kind, " << notAdapterFrames_
             << " not adapter frames, " << tooLong_ << " too long";
        return text.str();
    }

private:
    // The radio's interface, described the first time it is asked for.
    uint32_t InterfaceOf(Radio radio, Bytes& out) {
        if (interfaceId_[radio] < 0) {
            AppendPcapngInterface(out, kRadioLinkType[radio], kRadioSnapshotLength,
                                  names_.interfaceName, names_.board + ": " + kRadioName[radio]);
            // pcapng numbers interfaces by the order of their descriptions, not by Radio: if
            // Bluetooth LE comes first it gets 0, and 802.15.4 gets 1 later.
            interfaceId_[radio] = interfaces_++;
        }
        return static_cast<uint32_t>(interfaceId_[radio]);
    }

    std::string Summary(const LinkCounts& counts) const {
        std::ostringstream text;
        text << counts.received << " frames received from " << names_.board << ", "
             << counts.dropped << " dropped before";
        const std::string left = LeftOut();
        if (!left.empty()) text << "; " << left;
        return text.str();
    }

    void AppendIeee802154(const Timestamp& time, const oaiformat::Ieee802154HeaderFields& header,
                          const uint8_t* radio, size_t radioLength, Bytes& out) {
        WpanTapFields tap;
        tap.channel = header.channel;
        tap.lqi = header.lqi;
        if (header.withModeAndBand) tap.sun = SunPhyFromAdapterCodes(header.band, header.mode);
        // The page is set only when the band and mode codes gave a SUN PHY; otherwise it keeps its
        // default.
        if (tap.sun) tap.page = wpantap::kChannelPageSun;
        Bytes tapHeader;
        AppendWpanTapHeader(tap, tapHeader);
        // The TAP header counts towards the limit too. Refusing here, before InterfaceOf, means a
        // frame left out adds neither a packet nor an interface to the stream.
        if (tapHeader.size() + radioLength > kRadioSnapshotLength) {
            ++tooLong_;
            return;
        }
        ++written_[kWpan];
        // InterfaceOf may append an interface description to out; as an argument it is done before
        // the packet block begins, so the two never mix.
        const size_t begin = BeginPcapngPacket(out, InterfaceOf(kWpan, out), time);
        AppendBytes(out, tapHeader.data(), tapHeader.size());
        AppendBytes(out, radio, radioLength);
        EndPcapngPacket(out, begin);
    }

    void AppendBle(const Timestamp& time, const oaiformat::BleHeaderFields& header,
                   const uint8_t* radio, size_t radioLength, Bytes& out) {
        const size_t packetLength = oaiformat::BtleRfPacketLength(header, radioLength, flavour_);
        if (packetLength > kRadioSnapshotLength) {
            ++tooLong_;
            return;
        }
        ++written_[kBle];
        const size_t begin = BeginPcapngPacket(out, InterfaceOf(kBle, out), time);
        // Kept as an index because the resize may move the buffer. WriteBtleRfPacket then fills
        // the room in place, so it must get the same header, length and flavour that packetLength
        // was computed from.
        const size_t at = out.size();
        out.resize(at + packetLength);
        oaiformat::WriteBtleRfPacket(header, radio, radioLength, flavour_, out.data() + at);
        EndPcapngPacket(out, begin);
    }

    oaiformat::BtleRfFlavour flavour_;
    RadioNames names_;
    int interfaceId_[kRadios] = {-1, -1};
    // Both the number of interfaces described and the next id to hand out.
    int interfaces_ = 0;
    uint64_t written_[kRadios] = {0, 0};
    uint64_t cutShort_ = 0;
    uint64_t unknownKinds_ = 0;
    uint64_t notAdapterFrames_ = 0;
    uint64_t tooLong_ = 0;
};

}  // namespace

// The Wireshark release matters only for the flavour of the Bluetooth LE packets, chosen once here
// for the whole capture.
std::unique_ptr<CaptureFormat> MakeRadioFormat(int wiresharkMajor, int wiresharkMinor,
                                               const RadioNames& names) {
    return std::make_unique<RadioFormat>(
        oaiformat::BtleRfFlavourFor(wiresharkMajor, wiresharkMinor), names);
}

}  // namespace capextcap
