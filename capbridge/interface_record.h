// SPDX-License-Identifier: BSD-3-Clause
// The library's private record of one interface, and the host's handle of it.
#ifndef CAPBRIDGE_INTERFACE_RECORD_H
#define CAPBRIDGE_INTERFACE_RECORD_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <pcap/pcap.h>

#include "capbridge.h"
#include "handle_users.h"
#include "listlock/listlock.h"

namespace capbridge {

// One zero-filled heap block per interface, released only by DestroyPCAPAccess.
// isOpen, pcapHandle and consumer are used outside the registry lock, so each
// is an atomic whole value; a send reads pcapHandle only as one of its users.
struct InterfaceRecord {
    char* name;  // the record's own copy; never changed and never released
    std::atomic<int32_t> isOpen;
    int32_t id;
    std::atomic<pcap_t*> pcapHandle;
    char errorText[PCAP_ERRBUF_SIZE];
    ListHandle savedBindings;  // component IDs recorded by the first disable
    std::atomic<FrameConsumer> consumer;
    HandleUsers sendUsers;  // the sends inside pcapHandle; a close waits for them

    // Open, close and the capture loop meet here, so that a handle is never
    // closed while a loop still reads from it.
    std::mutex loopMutex;
    std::condition_variable loopEnded;
    bool loopRunning = false;     // a thread is inside pcap_loop on loopHandle
    bool closeOnLoopEnd = false;  // a close left pcap_close to the capturing thread
    uint64_t loopsStarted = 0;    // tells a waiter that its loop ended and another began
    pcap_t* loopHandle = nullptr;
};

}  // namespace capbridge

#endif
