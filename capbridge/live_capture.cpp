// SPDX-License-Identifier: BSD-3-Clause
#include "live_capture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "export_guard.h"
#include "interface_registry.h"

namespace capbridge {
namespace {

constexpr int kPromiscuous = 1;
// A break request that reaches a loop between its start and its first read is
// honoured by libpcap 1.10; asking again now and then also covers releases
// that only look at the request after a read.
constexpr auto kBreakRepeat = std::chrono::milliseconds(20);

// Deliveries run with the registry lock held. A thread inside one must not
// wait for any capture loop to end: that loop's thread may be this one, or may
// be waiting for the lock this thread holds.
thread_local int t_deliveries = 0;

struct DeliveryScope {
    DeliveryScope() { ++t_deliveries; }
    ~DeliveryScope() { --t_deliveries; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

bool InsideDelivery() { return t_deliveries > 0; }

// With loopMutex held and a loop running: returns once that loop has ended.
void WaitForLoopEnd(std::unique_lock<std::mutex>& hold, InterfaceRecord& record) {
    const uint64_t loop = record.loopsStarted;
    auto ended = [&record, loop] { return !record.loopRunning || record.loopsStarted != loop; };
    while (!record.loopEnded.wait_for(hold, kBreakRepeat, ended))
        pcap_breakloop(record.loopHandle);  // still running, so the handle is still alive
}

// With loopMutex held, isOpen 0 and no loop on the handle: frees it once the
// sends that still use it have returned.
void CloseHandle(InterfaceRecord& record, pcap_t* handle) {
    record.sendUsers.WaitUntilUnused();
    pcap_close(handle);
}

int32_t OpenInterface(InterfaceRecord* record) {
    if (!record) return 0;
    std::unique_lock<std::mutex> hold(record->loopMutex);
    // One handle per open interface: the closes, the break and the senders all
    // use the stored one. A loop still winding down after a close goes first;
    // another open may get in during the wait, so look again after each one.
    while (!record->isOpen && record->loopRunning) {
        if (InsideDelivery()) return 0;
        WaitForLoopEnd(hold, *record);
    }
    if (record->isOpen) return 1;
    pcap_t* handle = pcap_open_live(record->name, kSnapshotLength, kPromiscuous, kReadTimeoutMs,
                                    record->errorText);
    if (!handle) return 0;
    record->pcapHandle = handle;
    record->isOpen = 1;
    return 1;
}

// Serves both closes: a running loop is broken first, and the handle is closed
// only once no loop uses it.
int32_t CloseInterface(InterfaceRecord* record) {
    if (!record) return 0;
    std::unique_lock<std::mutex> hold(record->loopMutex);
    if (!record->isOpen) return 0;
    record->isOpen = 0;
    pcap_t* handle = record->pcapHandle;
    if (record->loopRunning) {
        pcap_breakloop(handle);
        if (InsideDelivery()) {
            record->closeOnLoopEnd = true;
            return 1;
        }
        WaitForLoopEnd(hold, *record);
    }
    CloseHandle(*record, handle);
    return 1;
}

// The end of a loop, also when a consumer ends the capturing thread and
// unwinds it out of pcap_loop: the closes and opens waiting for the loop go on,
// and a close that came from inside a delivery closes the handle.
class LoopEnd {
public:
    LoopEnd(InterfaceRecord& record, pcap_t* handle) : record_(record), handle_(handle) {}
    ~LoopEnd() {
        {
            std::lock_guard<std::mutex> hold(record_.loopMutex);
            record_.loopRunning = false;
            record_.loopHandle = nullptr;
            if (record_.closeOnLoopEnd) {
                record_.closeOnLoopEnd = false;
                CloseHandle(record_, handle_);
            }
        }
        record_.loopEnded.notify_all();
    }
    LoopEnd(const LoopEnd&) = delete;
    LoopEnd& operator=(const LoopEnd&) = delete;

private:
    InterfaceRecord& record_;
    pcap_t* handle_;
};

void RunCaptureLoop(InterfaceRecord* record) {
    if (!record) return;
    pcap_t* handle = nullptr;
    {
        std::lock_guard<std::mutex> hold(record->loopMutex);
        // One loop per interface; a second one would share the handle's buffer.
        if (!record->isOpen || record->loopRunning) return;
        handle = record->pcapHandle;
        record->loopRunning = true;
        record->loopHandle = handle;
        ++record->loopsStarted;
    }
    const LoopEnd end(*record, handle);
    pcap_loop(handle, 0, DeliverCapturedFrame, reinterpret_cast<u_char*>(record->name));
}

void Deliver(const char* name, const pcap_pkthdr* header, const u_char* bytes) {
    if (!header || !bytes) return;
    LockGuard hold(RegistryLock());
    InterfaceRecord* record = FindRecordByNamePointerLocked(name);
    if (!record) return;
    const FrameConsumer consumer = record->consumer;
    if (!consumer) return;

    const uint32_t length = std::min(header->caplen, kLongestDelivery);
    auto* copy = static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(length, 1), 1));
    if (!copy) return;
    std::memcpy(copy, bytes, length);
    DeliveryScope delivering;
    consumer(0, copy, static_cast<uint16_t>(length));
}

}  // namespace

void DeliverCapturedFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
    Guarded([=] { Deliver(reinterpret_cast<const char*>(user), header, bytes); });
}

}  // namespace capbridge

using namespace capbridge;

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL IsInterfaceOpen(const InterfaceEntry* entry) {
    return Guarded([=] {
        InterfaceRecord* record = FindInterfaceRecord(entry);
        return record ? record->isOpen.load() : 0;
    });
}

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL OpenInterfaceToPCAP(const InterfaceEntry* entry) {
    return Guarded([=] { return OpenInterface(FindInterfaceRecord(entry)); });
}

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL CloseInterfaceToPCAP(const InterfaceEntry* entry) {
    return Guarded([=] { return CloseInterface(FindInterfaceRecord(entry)); });
}

extern "C" CAPBRIDGE_API int32_t CAPBRIDGE_CDECL CloseInterfaceStartedWithCapturingBlocking(
    const InterfaceEntry* entry) {
    return Guarded([=] { return CloseInterface(FindInterfaceRecord(entry)); });
}

extern "C" CAPBRIDGE_API void CAPBRIDGE_CDECL StartPacketCapturingBlocking(
    const InterfaceEntry* entry) {
    Guarded([=] { RunCaptureLoop(FindInterfaceRecord(entry)); });
}

extern "C" CAPBRIDGE_API void CAPBRIDGE_CDECL AttachToInterface(const InterfaceEntry* entry,
                                                                FrameConsumer consumer) {
    Guarded([=] {
        InterfaceRecord* record = FindInterfaceRecord(entry);
        if (record) record->consumer = consumer;
    });
}
