// SPDX-License-Identifier: BSD-3-Clause
#include "capture_format.h"
#include "live_link.h"

namespace capextcap {
namespace {

// Writes a capture of Ethernet frames as a libpcap file: one header at the start, then one record
// per frame.
constexpr uint32_t kLinkTypeEthernet = 1;

class EthernetFormat : public CaptureFormat {
public:
    // The flag reaches only the file header. Times given to AppendFrame must already be in the
    // same unit, because they are not converted.
    explicit EthernetFormat(bool nanoseconds) : nanoseconds_(nanoseconds) {}
    void AppendStart(Bytes& out) override {
        AppendPcapFileHeader(out, kLinkTypeEthernet, kSnapshotLength, nanoseconds_);
    }
    void AppendFrame(const Timestamp& time, const uint8_t* frame, size_t capturedLength,
                     size_t wireLength, Bytes& out) override {
        AppendPcapRecord(out, time, frame, capturedLength, wireLength);
    }

private:
    bool nanoseconds_;
};

}  // namespace

std::unique_ptr<CaptureFormat> MakeEthernetFormat(bool nanoseconds) {
    return std::make_unique<EthernetFormat>(nanoseconds);
}

}  // namespace capextcap
