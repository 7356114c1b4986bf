// SPDX-License-Identifier: BSD-3-Clause
// One load run: every board port of a LiveLinks captures on a thread of its
// own while senders feed all the peers; afterwards every frame is accounted
// for, per interface, against what the senders wrote, what the kernel
// dropped and what libpcap counted on the library's own handle.
#ifndef CAPBRIDGE_TESTBED_LOAD_RUN_H
#define CAPBRIDGE_TESTBED_LOAD_RUN_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "live_links.h"

namespace testbed {

struct LoadOptions {
    std::chrono::milliseconds sending{3000};
    uint32_t framesPerSecond = 0;  // per interface; 0: as fast as the machine allows
    int streamsPerInterface = 1;   // sequence-numbered streams, each from a socket of its own
    int senderThreads = 0;         // 0: one per stream, at most 16
    size_t frameLength = 60;
    // Runs on the calling thread while the senders send, from a sixth of the
    // sending time on; returns by the time point it is given.
    std::function<void(std::chrono::steady_clock::time_point until)> duringSending;
};

struct InterfaceFigures {
    uint64_t sent = 0;       // frames the peer's socket took
    uint64_t linkDrops = 0;  // dropped by the veth pair before any socket saw them
    uint64_t psRecv = 0;     // pcap_stats on the library's handle, after the ring drained
    uint64_t psDrop = 0;
    uint64_t psIfDrop = 0;
    bool statsRead = false;
    uint64_t delivered = 0;  // the interface's frames that reached the consumer intact
    uint64_t missing = 0;    // sequence numbers never delivered
    uint64_t repeated = 0;   // delivered twice or out of order
    uint64_t corrupted = 0;
    double captureCpuSeconds = 0;  // the capturing thread's CPU time

    // Frames libpcap had to hand to the library that never reached the consumer.
    int64_t LostInLibrary() const {
        return static_cast<int64_t>(psRecv - psDrop) - static_cast<int64_t>(delivered + corrupted);
    }
};

struct LoadFigures {
    std::string error;  // empty when the run itself worked
    std::vector<InterfaceFigures> interfaces;
    double sendingSeconds = 0;
    uint64_t deliveries = 0;   // every consumer call
    uint64_t foreign = 0;      // deliveries that were no test frame
    uint64_t overlaps = 0;     // deliveries that overlapped another one
    uint64_t badReserved = 0;  // deliveries whose first argument was not 0
    uint64_t lateDeliveries = 0;  // deliveries between reading the figures and the close
    bool drained = false;      // the deliveries came to rest before the figures were read
    bool allReturned = false;  // every capturing thread returned after its close
    int closesRefused = 0;
    // The capturing threads' CPU time and the deliveries from the moment the
    // run is warm until the senders stop: the steady cost per frame.
    double warmCpuSeconds = 0;
    uint64_t warmDeliveries = 0;
    // Memory once the run is warm and at its end; the consumer frees every copy.
    long rssStartKiB = 0, rssEndKiB = 0;
    long heapStartKiB = 0, heapEndKiB = 0;

    uint64_t Sent() const;
    uint64_t Delivered() const;
    uint64_t KernelDrops() const;  // ring full plus link drops
    int64_t LostInLibrary() const;  // over all interfaces, against every consumer call
    uint64_t Repeated() const;
    uint64_t Corrupted() const;
    double CaptureCpuSeconds() const;
};

// Opens every interface of links, runs the load, closes them again.
LoadFigures RunLoad(LiveLinks& links, const LoadOptions& options);

// Resident set and heap in use of this process, in KiB.
long ResidentKiB();
long HeapInUseKiB();

}  // namespace testbed

#endif
