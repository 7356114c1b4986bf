// SPDX-License-Identifier: BSD-3-Clause
#include "pcap_handle_watch.h"

#include <pcap/pcap.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "real_pcap.h"

namespace pcap_handle_watch {
namespace {

using OpenLive = pcap_t* (*)(const char*, int, int, int, char*);
using SendPacket = int (*)(pcap_t*, const u_char*, int);
using Close = void (*)(pcap_t*);

// One mutex guards all fields, and the one condition variable serves three kinds of waiter: a test
// waiting for held sends, the held sends themselves, and a close waiting for a send. Hence
// notify_all throughout.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<pcap_t*> closed;        // closed and not handed out again by pcap_open_live
    std::map<pcap_t*, int> sending;  // sends inside pcap_sendpacket, by handle
    bool holding = false;
    int held = 0;
    Faults faults;
};

Watch& TheWatch() {
    static Watch* watch = new Watch;  // never destroyed: threads may still send at exit
    return *watch;
}

}  // namespace

// Reads and zeroes under one lock, so a fault counted at the same moment lands in this result or
// the next, but is not lost.
Faults TakeFaults() {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> hold(watch.mutex);
    Faults faults = watch.faults;
    watch.faults = Faults{};
    return faults;
}

// Only catches sends that enter the wrapper from now on; one already passed to libpcap runs
// through.
void HoldSends() {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> hold(watch.mutex);
    watch.holding = true;
}

bool WaitForHeldSends(int count, std::chrono::milliseconds deadline) {
    Watch& watch = TheWatch();
    std::unique_lock<std::mutex> hold(watch.mutex);
    // The wait gives up the mutex, which the sends need in order to enter and be counted as held.
    return watch.changed.wait_for(hold, deadline, [&] { return watch.held >= count; });
}

void ReleaseSends() {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> hold(watch.mutex);
    watch.holding = false;
    watch.changed.notify_all();
}

}  // namespace pcap_handle_watch

using namespace pcap_handle_watch;

extern "C" __attribute__((visibility("default"))) pcap_t* pcap_open_live(
    const char* device, int snapLength, int promiscuous, int timeoutMs, char* errorText) {
    static const auto real = testbed::RealPcapFunction<OpenLive>("pcap_open_live");
    pcap_t* handle = real(device, snapLength, promiscuous, timeoutMs, errorText);
    if (handle) {
        Watch& watch = TheWatch();
        std::lock_guard<std::mutex> hold(watch.mutex);
        // The allocator may give a new handle the address of a closed one. If the address stayed
        // in closed, every send on the new handle would be refused and counted as a fault.
        watch.closed.erase(handle);  // the block of a closed handle, reused
    }
    return handle;
}

extern "C" __attribute__((visibility("default"))) int pcap_sendpacket(pcap_t* handle,
                                                                      const u_char* bytes,
                                                                      int size) {
    static const auto real = testbed::RealPcapFunction<SendPacket>("pcap_sendpacket");
    Watch& watch = TheWatch();
    {
        std::unique_lock<std::mutex> hold(watch.mutex);
        // The check and the entry into sending happen under one lock, so a close cannot slip in
        // between them.
        if (watch.closed.count(handle) != 0) {
            ++watch.faults.sendsOnClosedHandles;
            return -1;
        }
        // Registered before the hold, so a held send already counts as using its handle and a
        // close meanwhile is noticed.
        ++watch.sending[handle];
        if (watch.holding) {
            ++watch.held;
            watch.changed.notify_all();
            watch.changed.wait(hold, [&] { return !watch.holding; });
            --watch.held;
        }
    }
    // Runs without the lock, so sends on different handles do not wait for each other and a close
    // can be seen during a send.
    const int result = real(handle, bytes, size);
    std::lock_guard<std::mutex> hold(watch.mutex);
    // The entry must go at zero, because pcap_close takes its mere presence as a send in progress.
    // With two sends on a handle, only the second one to finish removes it.
    if (--watch.sending[handle] == 0) watch.sending.erase(handle);
    watch.changed.notify_all();
    return result;
}

extern "C" __attribute__((visibility("default"))) void pcap_close(pcap_t* handle) {
    static const auto real = testbed::RealPcapFunction<Close>("pcap_close");
    {
        Watch& watch = TheWatch();
        std::unique_lock<std::mutex> hold(watch.mutex);
        if (watch.sending.count(handle) != 0) {
            ++watch.faults.closesDuringASend;
            // If the send is being held, this lasts until ReleaseSends, so a test must not wait
            // for the close before it releases the sends.
            watch.changed.wait(hold, [&] { return watch.sending.count(handle) == 0; });
        }
        // Marked before the real close frees the handle. Done afterwards, another thread could
        // already have been given the same address by pcap_open_live, and its new handle would be
        // marked closed.
        watch.closed.insert(handle);
    }
    real(handle);
}
