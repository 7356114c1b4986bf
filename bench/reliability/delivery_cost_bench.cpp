// SPDX-License-Identifier: BSD-3-Clause
// The library's own work per captured frame against the number of registered
// interfaces: the capture loop's handler takes the registry lock, walks the
// registry for the capturing interface's record, copies the frame and calls
// the consumer; every send and every other per-interface call walks it too
// (FindInterfaceRecord). Both walks are linear, so the cost is measured with
// the record looked for registered last, the longest walk, for 1 to 256
// records, side by side in one run; the ratios to one record are the figures.
// Needs no devices: the records are registered the way discovery does it.
//
//   delivery_cost_bench [--frames N] [--rounds R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interface_registry.h"
#include "live_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kRegistrySizes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr int kSizes = sizeof kRegistrySizes / sizeof kRegistrySizes[0];

void FreeCopy(int32_t, uint8_t* frame, uint16_t) { std::free(frame); }

// A fresh registry of size records named like devices; the last one is returned.
capbridge::InterfaceRecord* FillRegistry(int size) {
    InitializePCAPAccess();
    capbridge::InterfaceRecord* last = nullptr;
    LockGuard hold(capbridge::RegistryLock());
    for (int i = 0; i < size; ++i) {
        const std::string name = "board" + std::to_string(i);
        last = capbridge::RegisterInterfaceLocked(name.c_str());
        if (!last) return nullptr;
        last->consumer = &FreeCopy;
    }
    return last;
}

struct Cost {
    double deliverNs = 0;
    double findNs = 0;
};

Cost Measure(int size, long frames) {
    Cost cost;
    capbridge::InterfaceRecord* record = FillRegistry(size);
    if (!record) return cost;
    uint8_t frame[60];
    std::memset(frame, 0x5A, sizeof frame);
    pcap_pkthdr header{};
    header.caplen = header.len = sizeof frame;
    auto* user = reinterpret_cast<u_char*>(record->name);

    const Clock::time_point start = Clock::now();
    for (long i = 0; i < frames; ++i) capbridge::DeliverCapturedFrame(user, &header, frame);
    const Clock::time_point delivered = Clock::now();
    const InterfaceEntry entry{record->name, record->id};
    long found = 0;
    for (long i = 0; i < frames; ++i) found += capbridge::FindInterfaceRecord(&entry) == record;
    const Clock::time_point end = Clock::now();
    DestroyPCAPAccess();
    if (found != frames) return Cost{};

    cost.deliverNs = std::chrono::duration<double, std::nano>(delivered - start).count() / frames;
    cost.findNs = std::chrono::duration<double, std::nano>(end - delivered).count() / frames;
    return cost;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 2000000;
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }
    if (frames <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [--frames N] [--rounds R]\n", argv[0]);
        return 2;
    }
    // Rounds interleave the sizes, so that a busy moment of the machine
    // touches all of them alike; the median of each size is reported.
    std::vector<std::vector<double>> deliver(kSizes), find(kSizes);
    for (int round = 0; round < rounds; ++round)
        for (int s = 0; s < kSizes; ++s) {
            const Cost cost = Measure(kRegistrySizes[s], frames);
            if (cost.deliverNs == 0) {
                std::fprintf(stderr, "delivery_cost_bench: cannot fill a registry\n");
                return 1;
            }
            deliver[s].push_back(cost.deliverNs);
            find[s].push_back(cost.findNs);
        }
    const double deliverBase = Median(deliver[0]);
    const double findBase = Median(find[0]);
    std::printf("%10s %14s %8s %14s %8s\n", "interfaces", "deliver ns", "ratio", "lookup ns", "ratio");
    for (int s = 0; s < kSizes; ++s) {
        const double d = Median(deliver[s]);
        const double f = Median(find[s]);
        std::printf("%10d %14.1f %8.2f %14.1f %8.2f\n", kRegistrySizes[s], d, d / deliverBase, f,
                    f / findBase);
        std::printf("RESULT interfaces=%d deliver_ns=%.1f deliver_ratio=%.2f lookup_ns=%.1f "
                    "lookup_ratio=%.2f\n",
                    kRegistrySizes[s], d, d / deliverBase, f, f / findBase);
    }
    return 0;
}
