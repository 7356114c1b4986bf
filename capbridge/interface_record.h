// The library's private record of one interface, and the host's handle of it.
#ifndef CAPBRIDGE_INTERFACE_RECORD_H
#define CAPBRIDGE_INTERFACE_RECORD_H

#include <atomic>
#include <cstdint>

#include <pcap/pcap.h>

#include "capbridge.h"
#include "listlock/listlock.h"

namespace capbridge {

// One zero-filled heap block per interface, released only by DestroyPCAPAccess.
// isOpen, pcapHandle and consumer are used outside the registry lock, so each
// is an atomic whole value.
struct InterfaceRecord {
    char* name;  // the record's own copy; never changed and never released
    std::atomic<int32_t> isOpen;
    int32_t id;
    std::atomic<pcap_t*> pcapHandle;
    char errorText[PCAP_ERRBUF_SIZE];
    ListHandle savedBindings;  // component IDs recorded by the first disable
    std::atomic<FrameConsumer> consumer;
};

}  // namespace capbridge

#endif
