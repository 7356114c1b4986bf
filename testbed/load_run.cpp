// SPDX-License-Identifier: BSD-3-Clause
#include "load_run.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "capture_thread.h"
#include "link_stats.h"
#include "library_handle_stats.h"
#include "traffic_senders.h"
#include "stream_ledger.h"

namespace testbed {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Longer than the read timeout: by then libpcap has handed over every frame
// of the ring, also from a part-filled block.
constexpr auto kQuietForDrained = 1500ms;
// Bounds the wait when frames keep coming, for example from other traffic on the links; the run
// then goes on with drained left false.
constexpr auto kDrainDeadline = 30s;

// Waits until the deliveries have stayed still for kQuietForDrained.
bool WaitUntilDrained() {
    // Polls the ledger's delivery count every 100 ms, and each change restarts the quiet period.
    // If the last delivery is noticed at 0.4 s, the result is true at about 1.9 s.
    StreamLedger& ledger = StreamLedger::Instance();
    const Clock::time_point deadline = Clock::now() + kDrainDeadline;
    uint64_t last = ledger.Deliveries();
    Clock::time_point stillSince = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        const uint64_t now = ledger.Deliveries();
        if (now != last) {
            last = now;
            stillSince = Clock::now();
        } else if (Clock::now() - stillSince >= kQuietForDrained) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The second field of statm is the resident size in pages, so 2500 pages of 4096 bytes give 2500 *
// 4 = 10000 KiB. An unreadable file gives 0.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long HeapInUseKiB() { return static_cast<long>(mallinfo2().uordblks / 1024); }

LoadFigures RunLoad(LiveLinks& links, const LoadOptions& options) {
    LoadFigures figures;
    StreamLedger& ledger = StreamLedger::Instance();
    // Has to come before the interfaces open, since deliveries may start from then on. It also
    // clears the ledger's hook, so a hook set before RunLoad does not survive into the run.
    ledger.Reset();
    const int count = links.boards();
    if (!links.OpenBoards(&StreamLedger::Consume)) {
        links.CloseAll();
        figures.error = "an interface did not open";
        return figures;
    }
    // The kernel's drop counters run on from earlier traffic, so only the difference to a second
    // reading after the run belongs to this load.
    const std::map<std::string, uint64_t> dropsBefore = TransmitDrops();

    std::vector<std::unique_ptr<CaptureThread>> captures;
    for (int i = 0; i < count; ++i) captures.push_back(std::make_unique<CaptureThread>(links.Board(i)));

    // Stream s feeds interface s / streamsPerInterface.
    const int perInterface = std::max(1, options.streamsPerInterface);
    const int streams = count * perInterface;
    SenderPlan plan;
    for (int stream = 0; stream < streams; ++stream)
        plan.peers.push_back(PeerName(stream / perInterface));
    plan.threads = options.senderThreads > 0 ? options.senderThreads : std::min(streams, 16);
    // Integer division: 1000 frames per second over 3 streams gives 333 for each, 999 for the
    // interface.
    plan.framesPerSecond = options.framesPerSecond / perInterface;
    plan.frameLength = options.frameLength;
    std::vector<uint64_t> sent(streams, 0);
    // Adds up the CPU time of capture threads that are still running; the difference of two calls
    // gives the cost of the span between them.
    auto captureCpu = [&captures] {
        double seconds = 0;
        for (auto& capture : captures) seconds += capture->CpuSecondsNow();
        return seconds;
    };
    {
        // Both the warm-up and the end of sending are measured from this point, so time spent
        // opening the sender sockets counts as sending time. With the default 3000 ms the run is
        // warm after 500 ms.
        const Clock::time_point start = Clock::now();
        TrafficSenders senders(plan);
        // The run still goes on to its end, so a caller has to look at error before trusting the
        // figures.
        if (!senders.ok()) figures.error = "a sender socket did not open";
        // Warm: every ring has been written through and the allocator has its arenas.
        std::this_thread::sleep_until(start + options.sending / 6);
        figures.rssStartKiB = ResidentKiB();
        figures.heapStartKiB = HeapInUseKiB();
        const double warmCpu = captureCpu();
        const uint64_t warmDeliveries = ledger.Deliveries();
        if (options.duringSending) options.duringSending(start + options.sending);
        // Keeps the sending time at its full length when duringSending returns early or is not
        // set.
        std::this_thread::sleep_until(start + options.sending);
        senders.Stop();
        figures.warmCpuSeconds = captureCpu() - warmCpu;
        figures.warmDeliveries = ledger.Deliveries() - warmDeliveries;
        figures.sendingSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.rssEndKiB = ResidentKiB();
        figures.heapEndKiB = HeapInUseKiB();
        // Sent counts are copied after Stop, when they no longer grow, and before the senders are
        // destroyed at the end of this block.
        for (int stream = 0; stream < streams; ++stream) sent[stream] = senders.Sent(stream);
    }

    // Frames still waiting in a ring are counted by libpcap but not yet by the ledger, and would
    // look lost in the library if the figures were read now.
    figures.drained = WaitUntilDrained();
    figures.interfaces.resize(count);
    for (int i = 0; i < count; ++i) {
        // Has to happen before the close below, which ends the handle the counters belong to.
        // Without a result statsRead stays false and the counters stay 0.
        if (const auto stats = LibraryHandleStats(links.Board(i))) {
            figures.interfaces[i].psRecv = stats->ps_recv;
            figures.interfaces[i].psDrop = stats->ps_drop;
            figures.interfaces[i].psIfDrop = stats->ps_ifdrop;
            figures.interfaces[i].statsRead = true;
        }
    }
    // Frames delivered after this point are missing from the pcap counters just read;
    // lateDeliveries shows how many there were.
    const uint64_t deliveriesAtStats = ledger.Deliveries();
    for (int i = 0; i < count; ++i)
        if (CloseInterfaceStartedWithCapturingBlocking(&links.Board(i)) != 1) ++figures.closesRefused;
    figures.allReturned = true;
    // Returned() stands on the left so that it is called for every capture, even after an earlier
    // one has failed.
    for (auto& capture : captures) figures.allReturned = capture->Returned() && figures.allReturned;
    if (!figures.allReturned) {
        // A hung loop would hang the join too; leave it to the process's end.
        for (auto& capture : captures) capture.release();
        figures.error = "a capture loop did not end after its close";
        // Leaves early with only the pcap counters filled in per interface; sent, delivered and
        // the ledger's totals stay 0.
        return figures;
    }
    figures.lateDeliveries = ledger.Deliveries() - deliveriesAtStats;

    const std::map<std::string, uint64_t> dropsAfter = TransmitDrops();
    for (int i = 0; i < count; ++i) {
        InterfaceFigures& figure = figures.interfaces[i];
        const std::string peer = PeerName(i);
        const auto before = dropsBefore.find(peer);
        const auto after = dropsAfter.find(peer);
        // A peer without an earlier reading counts from 0, and one without a later reading keeps
        // linkDrops at 0.
        if (after != dropsAfter.end())
            figure.linkDrops = after->second - (before != dropsBefore.end() ? before->second : 0);
        for (int stream = i * perInterface; stream < (i + 1) * perInterface; ++stream) {
            const StreamCounts counts = ledger.Stream(static_cast<uint32_t>(stream));
            // The last sequence is -1 when nothing arrived, which makes this 0 and the whole
            // stream missing.
            const uint64_t seenUpTo = static_cast<uint64_t>(counts.lastSequence + 1);
            figure.sent += sent[stream];
            figure.delivered += counts.delivered;
            // The ledger only sees gaps that a later frame closes, so the lost tail is added here:
            // with 10 sent and 7 the last sequence seen, 8 and 9 are missing. The min keeps the
            // unsigned difference from wrapping.
            figure.missing += counts.missing + (sent[stream] - std::min(sent[stream], seenUpTo));
            figure.repeated += counts.repeated;
            figure.corrupted += counts.corrupted;
        }
        figure.captureCpuSeconds = captures[i]->CpuSeconds();
    }
    const LedgerTotals totals = ledger.Totals();
    figures.deliveries = totals.deliveries;
    figures.foreign = totals.foreign;
    figures.overlaps = totals.overlaps;
    figures.badReserved = totals.badReserved;
    return figures;
}

namespace {
// field is called with each InterfaceFigures and returns the counter to add; no interfaces give 0.
template <typename Field>
uint64_t Sum(const std::vector<InterfaceFigures>& interfaces, Field field) {
    uint64_t sum = 0;
    for (const InterfaceFigures& figure : interfaces) sum += field(figure);
    return sum;
}
}  // namespace

uint64_t LoadFigures::Sent() const {
    return Sum(interfaces, [](const InterfaceFigures& f) { return f.sent; });
}
uint64_t LoadFigures::Delivered() const {
    return Sum(interfaces, [](const InterfaceFigures& f) { return f.delivered; });
}
// psIfDrop is left out of this sum and can only be read per interface.
uint64_t LoadFigures::KernelDrops() const {
    return Sum(interfaces, [](const InterfaceFigures& f) { return f.psDrop + f.linkDrops; });
}
int64_t LoadFigures::LostInLibrary() const {
    // Over all interfaces against every consumer call, so that a frame that
    // was no test frame still counts as delivered.
    int64_t handed = 0;
    // Two interfaces with 100 received and 10 dropped each hand over 180 frames; 178 consumer
    // calls then leave 2 lost. The result is signed because it goes negative when there were more
    // calls than frames counted.
    for (const InterfaceFigures& figure : interfaces)
        handed += static_cast<int64_t>(figure.psRecv - figure.psDrop);
    return handed - static_cast<int64_t>(deliveries);
}
uint64_t LoadFigures::Repeated() const {
    return Sum(interfaces, [](const InterfaceFigures& f) { return f.repeated; });
}
uint64_t LoadFigures::Corrupted() const {
    return Sum(interfaces, [](const InterfaceFigures& f) { return f.corrupted; });
}
// Does not use Sum, whose integer total would cut off the fractions of a second.
double LoadFigures::CaptureCpuSeconds() const {
    double seconds = 0;
    for (const InterfaceFigures& figure : interfaces) seconds += figure.captureCpuSeconds;
    return seconds;
}

}  // namespace testbed
