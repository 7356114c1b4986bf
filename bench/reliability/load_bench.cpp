// SPDX-License-Identifier: BSD-3-Clause
// The long load and scale runs: N interfaces (veth pairs in a namespace of
// this process's own) capture at once while their peers send sequence-numbered
// frames at a fixed rate or as fast as the machine allows; prints how many
// frames went where, the capturing threads' CPU time per frame, and memory at
// the start and the end. Needs root.
//
//   load_bench [--interfaces N] [--seconds S] [--rate FRAMES_PER_S_PER_INTERFACE]
//              [--streams SENDERS_PER_INTERFACE] [--senders THREADS] [--frame-length BYTES]
//              [--departed BOARDS]
//
// --departed registers that many boards before the capturing ones and takes
// their devices away again: their records stay, and every walk for a
// capturing interface passes them.
//
// The last line is one "RESULT key=value ..." line for scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "load_run.h"
#include "stream_ledger.h"

namespace {

struct Arguments {
    int interfaces = 4;
    int departed = 0;
    double seconds = 60;
    testbed::LoadOptions options;
};

bool Parse(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--interfaces")
            arguments.interfaces = std::atoi(value);
        else if (name == "--seconds")
            arguments.seconds = std::atof(value);
        else if (name == "--rate")
            arguments.options.framesPerSecond = static_cast<uint32_t>(std::atol(value));
        else if (name == "--departed")
            arguments.departed = std::atoi(value);
        else if (name == "--streams")
            arguments.options.streamsPerInterface = std::atoi(value);
        else if (name == "--senders")
            arguments.options.senderThreads = std::atoi(value);
        else if (name == "--frame-length")
            arguments.options.frameLength = static_cast<size_t>(std::atol(value));
        else
            return false;
    }
    if (argc % 2 == 0) return false;
    arguments.options.sending =
        std::chrono::milliseconds(static_cast<long long>(arguments.seconds * 1000));
    return arguments.interfaces > 0 && arguments.options.streamsPerInterface > 0 &&
           arguments.interfaces * arguments.options.streamsPerInterface <= testbed::kMaxStreams &&
           arguments.seconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!Parse(argc, argv, arguments)) {
        std::fprintf(stderr,
                     "usage: %s [--interfaces N] [--seconds S] [--rate FPS_PER_INTERFACE] "
                     "[--streams PER_INTERFACE] [--senders THREADS] [--frame-length BYTES] "
                     "[--departed BOARDS]\n",
                     argv[0]);
        return 2;
    }
    testbed::LiveLinks links(arguments.interfaces, arguments.departed);
    if (!links.ok()) {
        std::fprintf(stderr, "load_bench: %s\n", links.error().c_str());
        return 1;
    }
    const testbed::LoadFigures figures = testbed::RunLoad(links, arguments.options);
    if (!figures.error.empty()) {
        std::fprintf(stderr, "load_bench: %s\n", figures.error.c_str());
        return 1;
    }

    std::printf("%-9s %12s %12s %12s %10s %10s %8s %8s %8s\n", "interface", "sent", "delivered",
                "ps_recv", "ps_drop", "link drop", "lost", "repeated", "corrupt");
    for (size_t i = 0; i < figures.interfaces.size(); ++i) {
        const testbed::InterfaceFigures& f = figures.interfaces[i];
        std::printf("%-9zu %12llu %12llu %12llu %10llu %10llu %8lld %8llu %8llu\n", i,
                    (unsigned long long)f.sent, (unsigned long long)f.delivered,
                    (unsigned long long)f.psRecv, (unsigned long long)f.psDrop,
                    (unsigned long long)f.linkDrops, (long long)f.LostInLibrary(),
                    (unsigned long long)f.repeated, (unsigned long long)f.corrupted);
    }
    const double seconds = figures.sendingSeconds;
    const uint64_t delivered = figures.Delivered();
    // Over the warm part of the run: start-up and the first touch of every
    // ring page would otherwise weigh on short runs with many interfaces.
    const double cpuNsPerFrame =
        figures.warmDeliveries ? figures.warmCpuSeconds * 1e9 / figures.warmDeliveries : 0;
    std::printf("sending %.1f s; sent %.0f frames/s, delivered %.0f frames/s over %d interfaces\n",
                seconds, figures.Sent() / seconds, delivered / seconds, arguments.interfaces);
    std::printf("capturing threads: %.2f s CPU in all; %.0f ns per frame delivered once warm\n",
                figures.CaptureCpuSeconds(), cpuNsPerFrame);
    std::printf("memory: resident %ld -> %ld KiB, heap in use %ld -> %ld KiB\n",
                figures.rssStartKiB, figures.rssEndKiB, figures.heapStartKiB, figures.heapEndKiB);
    std::printf("drained %s, overlaps %llu, foreign %llu, late %llu\n",
                figures.drained ? "yes" : "no", (unsigned long long)figures.overlaps,
                (unsigned long long)figures.foreign, (unsigned long long)figures.lateDeliveries);

    std::printf("RESULT interfaces=%d departed=%d seconds=%.1f rate=%u sent=%llu delivered=%llu "
                "kernel_drops=%llu lost_in_library=%lld repeated=%llu corrupted=%llu "
                "overlaps=%llu drained=%d cpu_ns_per_frame=%.0f rss_start_kib=%ld rss_end_kib=%ld "
                "heap_start_kib=%ld heap_end_kib=%ld\n",
                arguments.interfaces, arguments.departed, seconds, arguments.options.framesPerSecond,
                (unsigned long long)figures.Sent(), (unsigned long long)delivered,
                (unsigned long long)figures.KernelDrops(), (long long)figures.LostInLibrary(),
                (unsigned long long)figures.Repeated(), (unsigned long long)figures.Corrupted(),
                (unsigned long long)figures.overlaps, figures.drained ? 1 : 0, cpuNsPerFrame,
                figures.rssStartKiB, figures.rssEndKiB, figures.heapStartKiB, figures.heapEndKiB);
    const bool sound = figures.LostInLibrary() == 0 && figures.Repeated() == 0 &&
                       figures.Corrupted() == 0 && figures.overlaps == 0 && figures.drained;
    return sound ? 0 : 3;
}
