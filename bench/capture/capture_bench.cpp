// SPDX-License-Identifier: BSD-3-Clause
// Capture, send, FCS and stop latency of capbridge, each side by side with a
// baseline in the same run: raw libpcap on the same veth pair and traffic,
// and Boost.CRC and a bit-by-bit CRC for the FCS. Prints a markdown table.
// Needs root (a network namespace of its own).
//
//   capture_bench [--rounds N] [--senders THREADS] [--only capture|send|fcs|stop]
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/crc.hpp>
#include <pcap/pcap.h>

#include "capbridge.h"
#include "checksums.h"
#include "interface_registry.h"
#include "live_capture.h"
#include "live_links.h"
#include "reference_fcs.h"
#include "traffic_senders.h"

namespace capbench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kRadioFrameLength = 127;
// The 16 extra bytes are the 14-byte header and the 2-byte FCS, which makes 143 in total.
constexpr size_t kWireFrameLength = kRadioFrameLength + 16;  // header, frame, FCS

struct Options {
    int rounds = 7;
    int senders = 3;
    std::string only;  // one section, or all when empty

    bool Runs(const char* section) const { return only.empty() || only == section; }
};

// Takes a copy because it sorts. An even count averages the two middle values, so {1, 2, 3, 10}
// gives 2.5, and an empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The fixed seed makes every call return the same bytes. RunSend relies on this: its radio frame
// and the one inside WireFrame() must match for both sides to send the same thing.
std::vector<uint8_t> RadioFrame() {
    std::vector<uint8_t> frame(kRadioFrameLength);
    std::mt19937 random(127);
    for (auto& byte : frame) byte = static_cast<uint8_t>(random());
    return frame;
}

// The same bytes as the library puts on the wire for RadioFrame().
std::vector<uint8_t> WireFrame() {
    // The FCS covers only the radio bytes, not the header, and goes out low byte first: 0x1234 is
    // appended as 0x34, 0x12. The vector starts at its full 143 bytes and is cut to 141 before the
    // two pushes, which therefore need no reallocation.
    const std::vector<uint8_t> radio = RadioFrame();
    static const uint8_t kHeader[] = {3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 0x80, 0x9A};
    std::vector<uint8_t> frame(kWireFrameLength);
    std::memcpy(frame.data(), kHeader, sizeof kHeader);
    std::memcpy(frame.data() + sizeof kHeader, radio.data(), radio.size());
    frame.resize(sizeof kHeader + radio.size());
    const uint16_t fcs = capbridge::Fcs802154(radio.data(), radio.size());
    frame.push_back(static_cast<uint8_t>(fcs));
    frame.push_back(static_cast<uint8_t>(fcs >> 8));
    return frame;
}

// Sender threads that write the wire frame onto the peer as fast as they can.
std::unique_ptr<testbed::TrafficSenders> Blast(int senders) {
    testbed::SenderPlan plan;
    // Every sender writes onto the same peer, the far end of the one link that main creates.
    // Callers keep the returned object for as long as they want traffic.
    plan.peers.assign(senders, testbed::PeerName(0));
    plan.threads = senders;
    plan.fixedFrame = WireFrame();
    return std::make_unique<testbed::TrafficSenders>(plan);
}

// ---- capture --------------------------------------------------------------

std::atomic<uint64_t> g_delivered{0};

// The consumer of both sides: what a host does at the least.
void CountAndFree(int32_t, uint8_t* frame, uint16_t) {
    // Relaxed order is enough because the counter guards no other data. The callback owns the
    // frame it is given and has to release it with free.
    g_delivered.fetch_add(1, std::memory_order_relaxed);
    std::free(frame);
}

// The baseline handler makes the same heap copy as the library.
void RawHandler(u_char*, const pcap_pkthdr* header, const u_char* bytes) {
    // Cuts the copy at the library's own delivery limit. At least one byte is requested, since
    // calloc may return null for a size of zero, and that would look like a failed allocation and
    // leave the frame uncounted.
    const uint32_t length = std::min(header->caplen, capbridge::kLongestDelivery);
    auto* copy = static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(length, 1), 1));
    if (!copy) return;
    std::memcpy(copy, bytes, length);
    CountAndFree(0, copy, static_cast<uint16_t>(length));
}

struct CaptureFigures {
    double framesPerSecond = 0;
    double cpuNsPerFrame = 0;
    double kernelDrops = 0;
    double lostInside = 0;  // captured by the kernel for the handle, never delivered
};

// The clock must belong to a thread that is still running, so MeasureCapture reads it before it
// stops the loop.
double ThreadCpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// Waits until no frame has been delivered for longer than the read timeout.
void WaitForDrain() {
    // Polls every 50 ms and starts the 1500 ms quiet period again whenever the count has moved.
    // Senders must be gone before this is called, or it keeps waiting for as long as their frames
    // are delivered.
    uint64_t last = g_delivered;
    for (auto quietSince = Clock::now(); Clock::now() - quietSince < 1500ms;) {
        std::this_thread::sleep_for(50ms);
        const uint64_t now = g_delivered;
        if (now != last) {
            last = now;
            quietSince = Clock::now();
        }
    }
}

// Runs one side once: open, loop on a thread of its own, one second of measurement under load,
// drain, statistics, close. Both sides take the same path apart from opening, looping and closing.
// If the open fails, all figures stay 0.
CaptureFigures MeasureCapture(const testbed::LiveLinks& link, bool library, const Options& options) {
    CaptureFigures figures;
    // Reset before the loop starts, so that at the end the counter covers everything delivered
    // from this handle and can be set against the handle's own statistics.
    g_delivered = 0;
    char errorText[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = nullptr;
    std::thread loop;
    if (library) {
        if (OpenInterfaceToPCAP(&link.Board(0)) != 1) return figures;
        AttachToInterface(&link.Board(0), CountAndFree);
        // Borrowed from the library's record for pcap_stats alone. The library keeps ownership, so
        // this side never calls pcap_close on it.
        handle = capbridge::FindInterfaceRecord(&link.Board(0))->pcapHandle;
        loop = std::thread([&link] { StartPacketCapturingBlocking(&link.Board(0)); });
    } else {
        handle = pcap_open_live(testbed::BoardName(0).c_str(), capbridge::kSnapshotLength, 1,
                                capbridge::kReadTimeoutMs, errorText);
        if (!handle) return figures;
        loop = std::thread([handle] { pcap_loop(handle, 0, RawHandler, nullptr); });
    }
    clockid_t cpu{};
    pthread_getcpuclockid(loop.native_handle(), &cpu);
    std::this_thread::sleep_for(100ms);
    {
        const auto blasters = Blast(options.senders);
        // Leaves the start of the senders out of the measured window.
        std::this_thread::sleep_for(300ms);
        const uint64_t firstCount = g_delivered;
        const auto firstTime = Clock::now();
        const double firstCpu = ThreadCpuSeconds(cpu);
        std::this_thread::sleep_for(1000ms);
        const uint64_t lastCount = g_delivered;
        const double lastCpu = ThreadCpuSeconds(cpu);
        // Divides by the time that really passed, since a sleep can overrun. For example, 500,000
        // frames with 0.25 s of thread CPU time come to 500 ns per frame.
        const double seconds = std::chrono::duration<double>(Clock::now() - firstTime).count();
        const double frames = static_cast<double>(lastCount - firstCount);
        figures.framesPerSecond = frames / seconds;
        figures.cpuNsPerFrame = frames > 0 ? (lastCpu - firstCpu) * 1e9 / frames : 0;
    }
    // The senders went out of scope with the block above. Frames still waiting in the kernel ring
    // must be delivered before the statistics are read, or they would be counted as lost.
    WaitForDrain();
    pcap_stat stats{};
    pcap_stats(handle, &stats);
    figures.kernelDrops = stats.ps_drop;
    // On Linux ps_recv includes the frames dropped at the ring, so those come off first: 1,000,000
    // received, 2,000 dropped and 998,000 delivered leave 0 lost. Working in double keeps the
    // unsigned counters from wrapping if the result is negative.
    figures.lostInside = static_cast<double>(stats.ps_recv) - stats.ps_drop - static_cast<double>(g_delivered);
    if (library) {
        // The library's close is called while the loop still runs and is what ends it. The raw
        // side has to break the loop and join the thread first, because pcap_close must not free a
        // handle that pcap_loop is using.
        CloseInterfaceStartedWithCapturingBlocking(&link.Board(0));
        loop.join();
    } else {
        pcap_breakloop(handle);
        loop.join();
        pcap_close(handle);
    }
    return figures;
}

// Nanoseconds per frame of a handler called directly, without libpcap or the
// kernel: what the library adds to each frame, seen apart from the link.
double HandlerNs(pcap_handler handler, u_char* user, const std::vector<uint8_t>& frame, int count) {
    // The same header and frame are passed on every call, so the time per call is the handler's
    // own plus that of the consumer it calls, CountAndFree on both sides.
    pcap_pkthdr header{};
    header.caplen = header.len = static_cast<bpf_u_int32>(frame.size());
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) handler(user, &header, frame.data());
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
}

// ---- send -----------------------------------------------------------------

double SendRate(const std::function<bool()>& sendOne, int count) {
    // A single failed send makes the whole rate 0, so that a broken path stands out instead of
    // passing for a slow one.
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        if (!sendOne()) return 0;
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- FCS ------------------------------------------------------------------

uint16_t BoostKermit(const uint8_t* bytes, size_t count) {
    // A 16-bit CRC with polynomial 0x1021, zero start value, no final XOR, and input and output
    // reflected. The object is new on each call, so no state carries over from one block to the
    // next.
    boost::crc_optimal<16, 0x1021, 0, 0, true, true> crc;
    crc.process_bytes(bytes, count);
    return crc.checksum();
}

// Gives the table routine the exact function type that FcsRate takes.
uint16_t TableFcs(const uint8_t* bytes, size_t count) {
    return capbridge::Fcs802154Table(bytes, count);
}

// A store to a volatile cannot be dropped, so the checksums that lead to it have to be computed.
volatile uint16_t g_sink;

// Bytes per second of one routine over blocks of the given size.
double FcsRate(uint16_t (*fcs)(const uint8_t*, size_t), std::vector<uint8_t>& buffer, size_t block,
               double seconds) {
    // Only whole blocks are used: 1,048,576 / 127 gives 8256 blocks and leaves 64 bytes out. The
    // block must not be larger than the buffer, or nothing is measured. The clock is read once per
    // pass, so a run can exceed the requested seconds by up to one pass.
    const size_t blocks = buffer.size() / block;
    uint64_t bytes = 0;
    uint16_t sum = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    for (uint64_t round = 0; elapsed < seconds; ++round) {
        for (size_t i = 0; i < blocks; ++i) sum ^= fcs(buffer.data() + i * block, block);
        bytes += blocks * block;
        buffer[round % buffer.size()] ^= static_cast<uint8_t>(sum);  // no result can be reused
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    g_sink = sum;
    return bytes / elapsed;
}

// ---- table ----------------------------------------------------------------

void Row(const std::string& measure, const std::string& ours, const std::string& baseline,
         const std::string& ratio, const std::string& target) {
    std::printf("| %s | %s | %s | %s | %s |\n", measure.c_str(), ours.c_str(), baseline.c_str(),
                ratio.c_str(), target.c_str());
    // Shows each row as soon as its measurement is done, even when the output goes to a pipe or
    // file.
    std::fflush(stdout);
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Prints five rows: the first four figures of a round pair are gathered live, and the handler row
// comes from direct calls afterwards. Ratios are formed within each round and their median is
// taken, so the printed ratio need not equal the quotient of the two printed medians.
void RunCapture(const testbed::LiveLinks& link, const Options& options) {
    std::vector<double> ours, raw, ratios, oursCpu, rawCpu, oursLost, rawLost, oursDrops, rawDrops;
    for (int round = 0; round < options.rounds; ++round) {
        // Alternate which side goes first, so drift of the machine's load hits both.
        const bool libraryFirst = round % 2 == 0;
        CaptureFigures a = MeasureCapture(link, libraryFirst, options);
        CaptureFigures b = MeasureCapture(link, !libraryFirst, options);
        // a is whichever side ran first; these two references sort the results back into library
        // and baseline.
        const CaptureFigures& lib = libraryFirst ? a : b;
        const CaptureFigures& base = libraryFirst ? b : a;
        ours.push_back(lib.framesPerSecond);
        raw.push_back(base.framesPerSecond);
        ratios.push_back(base.framesPerSecond > 0 ? lib.framesPerSecond / base.framesPerSecond : 0);
        oursCpu.push_back(lib.cpuNsPerFrame);
        rawCpu.push_back(base.cpuNsPerFrame);
        oursLost.push_back(lib.lostInside);
        rawLost.push_back(base.lostInside);
        oursDrops.push_back(lib.kernelDrops);
        rawDrops.push_back(base.kernelDrops);
    }
    // The direct calls below go through the library's delivery path, so its callback is set once
    // more to the consumer that RawHandler uses.
    AttachToInterface(&link.Board(0), CountAndFree);
    const std::vector<uint8_t> frame = WireFrame();
    // DeliverCapturedFrame is given the record's own name as its user argument, so the record must
    // still be registered after the rounds have closed their handles.
    auto* user = reinterpret_cast<u_char*>(capbridge::FindInterfaceRecord(&link.Board(0))->name);
    std::vector<double> oursHandler, rawHandler, handlerRatios;
    for (int pair = 0; pair < options.rounds * 3; ++pair) {
        oursHandler.push_back(HandlerNs(capbridge::DeliverCapturedFrame, user, frame, 200000));
        rawHandler.push_back(HandlerNs(RawHandler, nullptr, frame, 200000));
        // Times are turned into a rate ratio by putting the baseline on top: 40 ns for the library
        // against 30 ns raw gives 0.75.
        handlerRatios.push_back(rawHandler.back() / oursHandler.back());
    }
    Row("capture: frames/s delivered (median of rounds)", Format("%.0f", Median(ours)),
        Format("%.0f", Median(raw)), Format("%.3f", Median(ratios)), ">= 0.95");
    // This ratio is library over baseline cost, so here a value below 1 favours the library, the
    // reverse of the frames/s rows.
    Row("capture: capturing thread CPU ns per frame", Format("%.0f", Median(oursCpu)),
        Format("%.0f", Median(rawCpu)),
        Format("%.3f", Median(rawCpu) > 0 ? Median(oursCpu) / Median(rawCpu) : 0), "");
    Row("capture handler alone: ns per frame, DeliverCapturedFrame vs raw handler (ratio: frames/s)",
        Format("%.1f", Median(oursHandler)), Format("%.1f", Median(rawHandler)),
        Format("%.3f", Median(handlerRatios)), "");
    // The worst round is shown because the target is 0, and a median would hide a single round
    // with losses.
    Row("capture: frames lost inside (captured - delivered), worst round", Format("%.0f", Max(oursLost)),
        Format("%.0f", Max(rawLost)), "", "0");
    Row("capture: kernel ring drops per round (median)", Format("%.0f", Median(oursDrops)),
        Format("%.0f", Median(rawDrops)), "", "");
}

void RunSend(const testbed::LiveLinks& link, const Options& options) {
    if (OpenInterfaceToPCAP(&link.Board(0)) != 1) return;
    // The baseline sends through the handle that the library opened, so both sides use the same
    // socket. It must not be used after CloseInterfaceToPCAP below.
    pcap_t* handle = capbridge::FindInterfaceRecord(&link.Board(0))->pcapHandle;
    const std::vector<uint8_t> radio = RadioFrame();
    const std::vector<uint8_t> wire = WireFrame();
    auto library = [&] {
        // The library gets the bare radio frame and has to add header and FCS on each call, while
        // the raw side sends bytes prepared in advance. The difference is the cost being measured.
        return SendPacketsToPCAP(&link.Board(0), radio.data(), static_cast<int32_t>(radio.size()), 0) == 1;
    };
    auto raw = [&] { return pcap_sendpacket(handle, wire.data(), static_cast<int>(wire.size())) == 0; };
    constexpr int kBlock = 20000;
    SendRate(library, kBlock);  // warm up both paths
    SendRate(raw, kBlock);
    std::vector<double> ours, base, ratios;
    for (int pair = 0; pair < options.rounds * 3; ++pair) {
        const bool libraryFirst = pair % 2 == 0;
        // Wrapping one operand gives both branches the common type std::function, and SendRate
        // then calls either side through the same kind of indirection.
        const double a = SendRate(libraryFirst ? std::function<bool()>(library) : raw, kBlock);
        const double b = SendRate(libraryFirst ? std::function<bool()>(raw) : library, kBlock);
        ours.push_back(libraryFirst ? a : b);
        base.push_back(libraryFirst ? b : a);
        ratios.push_back(base.back() > 0 ? ours.back() / base.back() : 0);
    }
    CloseInterfaceToPCAP(&link.Board(0));
    Row("send: frames/s, type 0 with 127-byte frames vs prebuilt pcap_sendpacket",
        Format("%.0f", Median(ours)), Format("%.0f", Median(base)), Format("%.3f", Median(ratios)),
        ">= 0.95");
}

void RunFcs(const Options& options) {
    std::vector<uint8_t> buffer(1 << 20);
    std::mt19937 random(1);
    for (auto& byte : buffer) byte = static_cast<uint8_t>(random());
    // The short block shows the cost per call at radio frame size; the long one spreads that cost
    // over 65536 bytes and shows throughput. The size_t cast lets both values form one list type.
    for (size_t block : {kRadioFrameLength, size_t(65536)}) {
        std::vector<double> ours, boost, bitwise, boostRatios, bitRatios;
        for (int round = 0; round < options.rounds * 2; ++round) {
            // The routines run one after another within a round, 50 ms each, so each ratio
            // compares neighbours in time.
            ours.push_back(FcsRate(capbridge::Fcs802154, buffer, block, 0.05));
            boost.push_back(FcsRate(BoostKermit, buffer, block, 0.05));
            bitwise.push_back(FcsRate(testbed::ReferenceFcs, buffer, block, 0.05));
            boostRatios.push_back(ours.back() / boost.back());
            bitRatios.push_back(ours.back() / bitwise.back());
        }
        std::vector<double> table, carrylessRatios;
        // Without carry-less support the loop body never runs, table stays empty and the row below
        // is left out.
        for (int round = 0; round < options.rounds * 2 && capbridge::CarrylessFcsAvailable();
             ++round) {
            table.push_back(FcsRate(TableFcs, buffer, block, 0.05));
            // This ratio calls the carry-less routine directly, whereas the row's first column
            // shows Fcs802154, which chooses a routine itself.
            carrylessRatios.push_back(FcsRate(capbridge::Fcs802154Carryless, buffer, block, 0.05) /
                                      table.back());
        }
        const std::string size = std::to_string(block) + "-byte blocks";
        if (!table.empty())
            Row("FCS: MB/s, " + size +
                    ", as the library picks it (carry-less folding) vs the table alone",
                Format("%.0f", Median(ours) / 1e6), Format("%.0f", Median(table) / 1e6),
                Format("%.2f", Median(carrylessRatios)), "");
        Row("FCS: MB/s, " + size + ", vs Boost.CRC crc_optimal", Format("%.0f", Median(ours) / 1e6),
            Format("%.0f", Median(boost) / 1e6), Format("%.2f", Median(boostRatios)), ">= 1.00");
        Row("FCS: MB/s, " + size + ", vs bit-by-bit", Format("%.0f", Median(ours) / 1e6),
            Format("%.0f", Median(bitwise) / 1e6), Format("%.2f", Median(bitRatios)), "");
    }
}

// One stop, in ms from the call that asks for it: until the capturing
// thread's loop returned, and until the stopping call itself returned.
struct StopTimes {
    // Both stay 0 when the interface could not be opened, and such a round still enters the
    // medians.
    double loopEnded = 0;
    double callReturned = 0;
};

// Waits before the stop: 200 ms on an idle link, or until 1,000 frames were
// delivered on a busy one.
void WaitBeforeStop(bool busy) {
    if (!busy) {
        std::this_thread::sleep_for(200ms);
        return;
    }
    // The deadline keeps the wait finite if traffic is too thin to reach 1,000 frames. The caller
    // must have reset g_delivered, or an earlier round's count would end the wait at once.
    const auto until = Clock::now() + 3s;
    while (g_delivered < 1000 && Clock::now() < until) std::this_thread::sleep_for(1ms);
}

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// CloseInterfaceStartedWithCapturingBlocking on a loop of the library's.
StopTimes LibraryStop(const testbed::LiveLinks& link, bool busy) {
    StopTimes times;
    if (OpenInterfaceToPCAP(&link.Board(0)) != 1) return times;
    g_delivered = 0;
    // Written by the loop thread and read only after join, which is what orders the two accesses;
    // it needs no lock.
    Clock::time_point returned;
    std::thread loop([&] {
        StartPacketCapturingBlocking(&link.Board(0));
        returned = Clock::now();
    });
    WaitBeforeStop(busy);
    const auto called = Clock::now();
    CloseInterfaceStartedWithCapturingBlocking(&link.Board(0));
    // Taken before the join, so the time waiting for the thread to finish is not charged to the
    // close call.
    const auto closed = Clock::now();
    loop.join();
    return {Ms(called, returned), Ms(called, closed)};
}

// The same stop done with libpcap alone: pcap_breakloop, join, pcap_close.
StopTimes RawStop(bool busy) {
    StopTimes times;
    char errorText[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = pcap_open_live(testbed::BoardName(0).c_str(), capbridge::kSnapshotLength, 1,
                                    capbridge::kReadTimeoutMs, errorText);
    if (!handle) return times;
    g_delivered = 0;
    Clock::time_point returned;
    std::thread loop([&] {
        pcap_loop(handle, 0, RawHandler, nullptr);
        returned = Clock::now();
    });
    WaitBeforeStop(busy);
    const auto called = Clock::now();
    pcap_breakloop(handle);
    loop.join();
    pcap_close(handle);
    // Taken after the join and pcap_close, because those steps together do what the library's
    // single call does.
    const auto closed = Clock::now();
    return {Ms(called, returned), Ms(called, closed)};
}

void RunStopLatency(const testbed::LiveLinks& link, const Options& options) {
    // LibraryStop opens and closes the interface on each round but never attaches a callback, so
    // it depends on this one staying in force across all of them.
    AttachToInterface(&link.Board(0), CountAndFree);
    for (bool busy : {false, true}) {
        // Declared outside the if so that the traffic lasts through every round of the busy pass.
        std::unique_ptr<testbed::TrafficSenders> blasters;
        if (busy) blasters = Blast(options.senders);
        std::vector<double> loopEnded, closeReturned, rawLoopEnded, rawCloseReturned;
        for (int round = 0; round < options.rounds * 4; ++round) {
            // Alternate which goes first, so drift of the machine's load hits both.
            const bool libraryFirst = round % 2 == 0;
            const StopTimes a = libraryFirst ? LibraryStop(link, busy) : RawStop(busy);
            const StopTimes b = libraryFirst ? RawStop(busy) : LibraryStop(link, busy);
            const StopTimes& ours = libraryFirst ? a : b;
            const StopTimes& raw = libraryFirst ? b : a;
            loopEnded.push_back(ours.loopEnded);
            closeReturned.push_back(ours.callReturned);
            rawLoopEnded.push_back(raw.loopEnded);
            rawCloseReturned.push_back(raw.callReturned);
        }
        auto medianMax = [](const std::vector<double>& v) {
            return Format("%.3f", Median(v)) + " / " + Format("%.3f", Max(v));
        };
        const std::string linkState = busy ? "busy" : "idle";
        Row("stop latency: ms until the loop ends, " + linkState +
                " link, median / max (baseline: pcap_breakloop)",
            medianMax(loopEnded), medianMax(rawLoopEnded), "", "< 10");
        Row("stop: ms until the close call returns, " + linkState +
                " link, median / max (baseline: pcap_breakloop, join, pcap_close)",
            medianMax(closeReturned), medianMax(rawCloseReturned),
            Format("%.3f", Median(rawCloseReturned) > 0
                               ? Median(closeReturned) / Median(rawCloseReturned)
                               : 0),
            "");
    }
    // A raw open and close pair on its own, the cost libpcap and the kernel set.
    std::vector<double> pairs;
    for (int round = 0; round < options.rounds * 4; ++round) {
        char errorText[PCAP_ERRBUF_SIZE] = {};
        pcap_t* handle = pcap_open_live(testbed::BoardName(0).c_str(), capbridge::kSnapshotLength,
                                        1, capbridge::kReadTimeoutMs, errorText);
        if (!handle) break;
        // The clock starts after the open, so only the close is timed. A failed open ends the loop
        // and the row uses the pairs gathered so far.
        const auto opened = Clock::now();
        pcap_close(handle);
        pairs.push_back(Ms(opened, Clock::now()));
    }
    Row("raw pcap_open_live + pcap_close pair: ms of the pcap_close, median / max", "",
        Format("%.3f", Median(pairs)) + " / " + Format("%.3f", Max(pairs)), "", "");
}

}  // namespace
}  // namespace capbench

int main(int argc, char** argv) {
    capbench::Options options;
    // Arguments are read as flag and value pairs. atoi turns text that is not a number into 0,
    // which max raises to 1, so the medians always have a round to work on.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) options.rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--senders") == 0) options.senders = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--only") == 0) options.only = argv[i + 1];
    }
    // One link, index 0, serves every section; it has to exist before the first of them and lasts
    // until main returns.
    testbed::LiveLinks link(1);
    if (!link.ok()) {
        std::fprintf(stderr, "capture_bench: needs root to make a network namespace with a veth pair\n");
        return 1;
    }
    std::printf("| Measure | capbridge | baseline | ratio | target |\n|---|---|---|---|---|\n");
    if (options.Runs("capture")) capbench::RunCapture(link, options);
    if (options.Runs("send")) capbench::RunSend(link, options);
    if (options.Runs("fcs")) capbench::RunFcs(options);
    if (options.Runs("stop")) capbench::RunStopLatency(link, options);
    return 0;
}
