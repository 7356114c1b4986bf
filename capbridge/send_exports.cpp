// SPDX-License-Identifier: BSD-3-Clause
// The three send exports: the host's packet wrapped into an Ethernet frame
// (built by injected_frame_builder), or the host's frame as it is.
#include <array>
#include <climits>
#include <cstddef>
#include <vector>

#include <pcap/pcap.h>

#include "export_guard.h"
#include "injected_frame_builder.h"
#include "interface_registry.h"

namespace capbridge {
namespace {

// Frames up to an Ethernet frame's size are built on the stack: a send then
// costs no heap block, which matters next to the cost of the send itself.
constexpr size_t kLocalFrameCapacity = 1536;

// One send's use of the handle of an interface that was opened and not closed
// since; no handle when there is none. A close frees the handle only after
// the use has ended.
class HandleUse {
public:
    explicit HandleUse(const InterfaceEntry* entry) : record_(FindInterfaceRecord(entry)) {
        if (record_ && record_->sendUsers.Enter(record_->isOpen))
            handle_ = record_->pcapHandle;
        else
            record_ = nullptr;
    }
    ~HandleUse() {
        if (record_) record_->sendUsers.Leave();
    }
    HandleUse(const HandleUse&) = delete;
    HandleUse& operator=(const HandleUse&) = delete;

    pcap_t* Handle() const { return handle_; }

private:
    InterfaceRecord* record_;
    pcap_t* handle_ = nullptr;
};

int32_t Send(pcap_t* handle, const uint8_t* bytes, size_t size) {
    if (size > static_cast<size_t>(INT_MAX)) return 0;
    return pcap_sendpacket(handle, bytes, static_cast<int>(size)) == 0 ? 1 : 0;
}

int32_t SendWrapped(const InterfaceEntry* entry, const uint8_t* packet, int32_t length,
                    int32_t type, FrameChecks checks) {
    const HandleUse use(entry);
    pcap_t* handle = use.Handle();
    if (!handle) return 0;
    if (type != kPacketType802154 && type != kPacketTypeIpv6) return 1;  // nothing to send
    const size_t frameLength = InjectedFrameLength(packet, length, type, checks);
    if (frameLength == 0) return 0;
    std::array<uint8_t, kLocalFrameCapacity> local;
    std::vector<uint8_t> large;
    uint8_t* frame = local.data();
    if (frameLength > local.size()) {
        large.resize(frameLength);  // may throw; the export's guard then answers 0
        frame = large.data();
    }
    WriteInjectedFrame(packet, length, type, checks, frame);
    return Send(handle, frame, frameLength);
}

int32_t SendDirectly(const InterfaceEntry* entry, const uint8_t* frame, int32_t length) {
    const HandleUse use(entry);
    pcap_t* handle = use.Handle();
    if (!handle || length < 0 || (!frame && length != 0)) return 0;
    static const uint8_t kNothing = 0;  // libpcap gets a valid pointer even for no bytes
    return Send(handle, frame ? frame : &kNothing, static_cast<size_t>(length));
}

}  // namespace
}  // namespace capbridge

using namespace capbridge;

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL SendPacketsToPCAP(const InterfaceEntry* entry,
                                                                   const uint8_t* packet,
                                                                   int32_t length, int32_t type) {
    return Guarded([=] { return SendWrapped(entry, packet, length, type, FrameChecks::Compute); });
}

// A type-0 packet goes out as built, header and packet: it carries its own FCS.
extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL SendPacketsToPCAPNoCRCCalcualtion(
    const InterfaceEntry* entry, const uint8_t* packet, int32_t length, int32_t type) {
    return Guarded([=] { return SendWrapped(entry, packet, length, type, FrameChecks::Leave); });
}

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL SendPacketsToPCAPDirectly(
    const InterfaceEntry* entry, const uint8_t* frame, int32_t length) {
    return Guarded([=] { return SendDirectly(entry, frame, length); });
}
