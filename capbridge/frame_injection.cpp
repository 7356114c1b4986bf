#include <climits>
#include <cstddef>

#include <pcap/pcap.h>

#include "injected_frame.h"
#include "interface_registry.h"

namespace capbridge {
namespace {

// The handle of an interface that was opened and not closed since, or none.
pcap_t* OpenHandleOf(const InterfaceEntry* entry) {
    InterfaceRecord* record = FindInterfaceRecord(entry);
    if (!record || !record->isOpen) return nullptr;
    return record->pcapHandle;
}

int32_t Send(pcap_t* handle, const uint8_t* bytes, size_t size) {
    if (size > static_cast<size_t>(INT_MAX)) return 0;
    return pcap_sendpacket(handle, bytes, static_cast<int>(size)) == 0 ? 1 : 0;
}

int32_t SendWrapped(const InterfaceEntry* entry, const uint8_t* packet, int32_t length,
                    int32_t type, FrameChecks checks) {
    pcap_t* handle = OpenHandleOf(entry);
    if (!handle) return 0;
    if (type != kPacketType802154 && type != kPacketTypeIpv6) return 1;  // nothing to send
    const auto frame = BuildInjectedFrame(packet, length, type, checks);
    if (!frame) return 0;
    return Send(handle, frame->data(), frame->size());
}

}  // namespace
}  // namespace capbridge

using namespace capbridge;

extern "C" CAPBRIDGE_API int32_t SendPacketsToPCAP(const InterfaceEntry* entry,
                                                   const uint8_t* packet, int32_t length,
                                                   int32_t type) {
    return SendWrapped(entry, packet, length, type, FrameChecks::Compute);
}

// A type-0 packet goes out as built, header and packet: it carries its own FCS.
extern "C" CAPBRIDGE_API int32_t SendPacketsToPCAPNoCRCCalcualtion(const InterfaceEntry* entry,
                                                                   const uint8_t* packet,
                                                                   int32_t length, int32_t type) {
    return SendWrapped(entry, packet, length, type, FrameChecks::Leave);
}

extern "C" CAPBRIDGE_API int32_t SendPacketsToPCAPDirectly(const InterfaceEntry* entry,
                                                           const uint8_t* frame, int32_t length) {
    pcap_t* handle = OpenHandleOf(entry);
    if (!handle || length < 0 || (!frame && length != 0)) return 0;
    static const uint8_t kNothing = 0;  // libpcap gets a valid pointer even for no bytes
    return Send(handle, frame ? frame : &kNothing, static_cast<size_t>(length));
}
