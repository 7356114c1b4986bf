// SPDX-License-Identifier: BSD-3-Clause
// Records per second of AddPacketToPCAP802_15_4Capture against libpcap's own
// pcap_dump writing the same 127-byte records, measured side by side in one
// run. Every thread writes a capture file of its own; the library serialises
// all of them on its one capture-file lock, so a third column shows raw
// pcap_dump under one process-wide std::mutex: the cost of that design alone.
#include <benchmark/benchmark.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capbridge.h"

namespace {

constexpr int kFrameLength = 127;
constexpr int64_t kRecordsPerThread = 1'000'000;

std::string g_folder;
// Every benchmark thread calls NextPath, so the counter is atomic: the increment hands each caller
// a number of its own and no two threads open the same file.
std::atomic<int> g_fileNumber{0};
std::mutex g_oneMutex;

// The frame is built once, on the first call; the language makes that initialisation safe when
// several benchmark threads arrive together, and later calls only read. Byte i holds i * 7 modulo
// 256, so byte 37 is 259 - 256 = 3.
const std::vector<uint8_t>& Frame() {
    static const std::vector<uint8_t> frame = [] {
        std::vector<uint8_t> bytes(kFrameLength);
        for (int i = 0; i < kFrameLength; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
        return bytes;
    }();
    return frame;
}

// Reads g_folder without a lock, which works because main sets it before any benchmark thread
// starts.
std::string NextPath() { return g_folder + "/" + std::to_string(g_fileNumber++) + ".pcap"; }

// Each thread reports its own iterations, one record per iteration, and Google Benchmark sums them
// over the threads. Call it only after the capture file has been closed.
void Finish(benchmark::State& state, const std::string& path) {
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(path);
}

// Opening and closing the file lie outside the state loop, so only the record calls are timed. A
// failed open must skip the run before that loop is entered.
void AddPacket(benchmark::State& state) {
    const std::string path = NextPath();
    CaptureFile* file = CreatePCAPCapture(path.c_str());
    if (!file) {
        state.SkipWithError("CreatePCAPCapture failed");
        return;
    }
    const uint8_t* frame = Frame().data();
    // Timestamps are a plain counter, 1, 2, 3 and so on, so that no clock read is charged to the
    // library.
    int64_t seconds = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            AddPacketToPCAP802_15_4Capture(file, frame, kFrameLength, ++seconds, 0));
    DestroyPCAPCapture(file);
    Finish(state, path);
}

// The flag is a compile-time constant in each instantiation, so raw_pcap_dump never touches the
// mutex and the two variants differ only in the lock.
template <bool kUnderOneMutex>
void RawPcapDump(benchmark::State& state) {
    const std::string path = NextPath();
    // A dead handle has no device behind it; it only supplies the link type and snapshot length
    // that pcap_dump_open writes into the file header.
    pcap_t* dead = pcap_open_dead(195, 65536);
    pcap_dumper_t* dumper = dead ? pcap_dump_open(dead, path.c_str()) : nullptr;
    // The flush pushes the file header out before timing starts and shows an unwritable file here,
    // since pcap_dump itself returns nothing. The null test comes first because the flush needs a
    // dumper.
    if (!dumper || pcap_dump_flush(dumper) == -1) {
        state.SkipWithError("pcap_dump_open failed");
        if (dumper) pcap_dump_close(dumper);
        if (dead) pcap_close(dead);
        return;
    }
    const uint8_t* frame = Frame().data();
    int64_t seconds = 0;
    for (auto _ : state) {
        pcap_pkthdr header{};
        header.ts.tv_sec = static_cast<int32_t>(static_cast<uint32_t>(++seconds));
        header.caplen = header.len = kFrameLength;
        if (kUnderOneMutex) {
            // Only the write is under the lock; the record header is built before it, so that work
            // can overlap between threads.
            std::lock_guard<std::mutex> hold(g_oneMutex);
            pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame);
        } else {
            pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame);
        }
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
    Finish(state, path);
}

void Configure(benchmark::internal::Benchmark* bench) {
    // A fixed count makes every thread write the same amount. A raw record takes 16 + 127 = 143
    // bytes, so a four-thread raw run needs about 572 MB in the folder before its files are
    // removed. Real time is used because waiting for a lock costs wall time but hardly any CPU
    // time.
    bench->Iterations(kRecordsPerThread)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
}

BENCHMARK(RawPcapDump<false>)->Name("raw_pcap_dump")->Apply(Configure);
BENCHMARK(RawPcapDump<true>)->Name("raw_pcap_dump_one_mutex")->Apply(Configure);
BENCHMARK(AddPacket)->Name("AddPacketToPCAP802_15_4Capture")->Apply(Configure);

// Prints the usual output, then the medians side by side with their ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Medians exist only as aggregates over repetitions, so a run with a single repetition
            // leaves the table without rows.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const auto rate = run.counters.find("items_per_second");
            // The function name stored here is the one given to Name() at registration; PrintTable
            // looks up the same strings, so a rename has to be made in both places.
            if (rate != run.counters.end())
                medians_[run.threads][run.run_name.function_name] = rate->second.value;
        }
    }

    void PrintTable() const {
        std::printf("\nMedian records/s (all threads together), 127-byte records\n");
        std::printf("%7s %15s %15s %15s %11s %11s\n", "threads", "raw", "raw+mutex", "library",
                    "lib/raw", "lib/raw+mtx");
        for (const auto& [threads, rates] : medians_) {
            const double raw = Rate(rates, "raw_pcap_dump");
            const double mutexed = Rate(rates, "raw_pcap_dump_one_mutex");
            const double library = Rate(rates, "AddPacketToPCAP802_15_4Capture");
            // A benchmark that was filtered out has rate 0, and its ratios print as 0.000 instead
            // of dividing by zero. With raw 8M, raw+mutex 5M and library 4M records/s the ratios
            // are 0.500 and 0.800.
            std::printf("%7lld %15.0f %15.0f %15.0f %11.3f %11.3f\n",
                        static_cast<long long>(threads), raw, mutexed, library,
                        raw > 0 ? library / raw : 0.0, mutexed > 0 ? library / mutexed : 0.0);
        }
    }

private:
    static double Rate(const std::map<std::string, double>& rates, const std::string& name) {
        const auto found = rates.find(name);
        return found == rates.end() ? 0.0 : found->second;
    }
    // Keyed by thread count, then by benchmark name; the ordered map gives the rows in rising
    // thread count.
    std::map<int64_t, std::map<std::string, double>> medians_;
};

// Single-thread ratio robust to the machine's drift: short blocks of raw and
// library writes, alternating which goes first, each pair giving one ratio.
double SecondsFor(const std::function<void(const std::string&)>& writeBlock) {
    // The block opens and closes its own file inside the timed span, so the final flush counts
    // here, unlike in the benchmarks above. Removing the file is left out of the time.
    const std::string path = NextPath();
    const auto start = std::chrono::steady_clock::now();
    writeBlock(path);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::filesystem::remove(path);
    return spent.count();
}

// Needs at least one round, because the quartiles index into the sorted ratios. With 41 rounds
// they are elements 10, 20 and 30.
void PrintPairedRatios(int rounds, int64_t recordsPerBlock) {
    const uint8_t* frame = Frame().data();
    const auto raw = [&](const std::string& path) {
        pcap_t* dead = pcap_open_dead(195, 65536);
        pcap_dumper_t* dumper = pcap_dump_open(dead, path.c_str());
        pcap_dump_flush(dumper);
        for (int64_t i = 0; i < recordsPerBlock; ++i) {
            pcap_pkthdr header{};
            header.ts.tv_sec = static_cast<int32_t>(i);
            header.caplen = header.len = kFrameLength;
            pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame);
        }
        pcap_dump_close(dumper);
        pcap_close(dead);
    };
    const auto library = [&](const std::string& path) {
        CaptureFile* file = CreatePCAPCapture(path.c_str());
        for (int64_t i = 0; i < recordsPerBlock; ++i)
            AddPacketToPCAP802_15_4Capture(file, frame, kFrameLength, i, 0);
        DestroyPCAPCapture(file);
    };
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double rawSeconds, librarySeconds;
        if (round % 2 == 0) {
            rawSeconds = SecondsFor(raw);
            librarySeconds = SecondsFor(library);
        } else {
            librarySeconds = SecondsFor(library);
            rawSeconds = SecondsFor(raw);
        }
        // Both sides write the same number of records, so raw time over library time equals
        // library rate over raw rate: 0.020 s against 0.025 s gives 0.8.
        ratios.push_back(rawSeconds / librarySeconds);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("\nOne thread, %d alternating pairs of %lld records each (open to close):\n"
                "library/raw records/s ratio: median %.3f, quartiles %.3f .. %.3f\n",
                rounds, static_cast<long long>(recordsPerBlock), ratios[ratios.size() / 2],
                ratios[ratios.size() / 4], ratios[ratios.size() * 3 / 4]);
}

std::string MakeFolder() {
    const char* chosen = std::getenv("CAPFILE_BENCH_DIR");
    // The environment variable wins; otherwise /dev/shm, which is held in memory on Linux, keeps
    // disk speed out of the figures.
    std::string base = chosen ? chosen
                       : std::filesystem::is_directory("/dev/shm")
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    std::string templ = base + "/capfile_bench.XXXXXX";
    // mkdtemp replaces the X's inside templ itself, so the string then holds the real folder name.
    // An empty result tells main that it failed.
    return mkdtemp(templ.data()) ? templ : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so that flags on the command line override them.
    std::vector<char*> args = {argv[0]};
    // args stores pointers into these strings, so the array has to live as long as args is used.
    std::string defaults[] = {"--benchmark_repetitions=15",
                              "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"};
    for (std::string& flag : defaults) args.push_back(flag.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    // Initialize removes the flags it knows and lowers count; whatever is left is reported as
    // unrecognised, before a folder has been made.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    g_folder = MakeFolder();
    if (g_folder.empty()) {
        std::perror("capture folder");
        return 1;
    }
    // A host has threads, and once a process has started one, stdio locks
    // every write for good: start one now, so that no run sees the cheaper
    // single-threaded stdio of the runs before the first multi-threaded one.
    std::thread([] {}).join();
    std::printf("capture files in %s\n", g_folder.c_str());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    PrintPairedRatios(41, 200'000);
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
