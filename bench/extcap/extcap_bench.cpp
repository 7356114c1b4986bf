// SPDX-License-Identifier: BSD-3-Clause
// Frames per second through capbridge-extcap into a fifo, in each format,
// against raw libpcap capturing the same link into a pcap pipe: one veth
// pair in a namespace of the benchmark's own, writers on the far end, sides
// alternating within each round, the same reader counting records for all.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter_header.h"
#include "frame_port.h"
#include "test_namespace.h"
#include "traffic_senders.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The capturing side listens on kDevice and the writers send into kPeer; a veth pair hands what
// enters one end to the other.
const char* kDevice = "bext0";
const char* kPeer = "bpeer0";

// The raw side: libpcap opened as the program opens the board (immediate
// mode, 4096-byte snapshot, 16 MiB ring), every batch dumped and flushed into
// the pipe.
pcap_t* g_raw = nullptr;
// A signal handler receives no user pointer, hence the global handle. pcap_breakloop only sets a
// flag, so it may be called from here; the dispatch loop in RawCapture then ends by itself.
void OnRawStop(int) {
    if (g_raw) pcap_breakloop(g_raw);
}

// Runs as a child process that RunSide starts through main's --raw branch, so its CPU time can be
// measured apart from the writers and the reader. Blocks until SIGTERM, a capture error or a
// failed write.
int RawCapture(const char* device, const char* fifo) {
    char error[PCAP_ERRBUF_SIZE];
    g_raw = pcap_create(device, error);
    if (!g_raw) return 1;
    // libpcap takes these settings only between pcap_create and pcap_activate.
    pcap_set_snaplen(g_raw, 4096);
    pcap_set_promisc(g_raw, 1);
    pcap_set_immediate_mode(g_raw, 1);
    pcap_set_timeout(g_raw, 100);
    pcap_set_buffer_size(g_raw, 16 << 20);
    pcap_set_tstamp_precision(g_raw, PCAP_TSTAMP_PRECISION_NANO);
    // Positive results are warnings, and the capture goes on; only negative ones are errors.
    if (pcap_activate(g_raw) < 0) return 1;
    signal(SIGTERM, OnRawStop);
    // With SIGPIPE ignored, a reader that has gone shows up as a failed flush below instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);
    // Opening a fifo for writing blocks until its reader has opened it too, which RecordCounter's
    // thread does.
    pcap_dumper_t* dumper = pcap_dump_open(g_raw, fifo);
    if (!dumper) return 1;
    for (;;) {
        // A count of -1 takes all the packets of one buffer; pcap_dump is itself the callback and
        // expects the dumper as its user pointer.
        const int taken = pcap_dispatch(g_raw, -1, pcap_dump, reinterpret_cast<u_char*>(dumper));
        // The flush comes first in the condition, so the last batch reaches the pipe even when the
        // loop is about to end. OnRawStop's break also arrives as a negative result.
        if (pcap_dump_flush(dumper) != 0 || taken < 0 || taken == PCAP_ERROR_BREAK) break;
    }
    pcap_dump_close(dumper);
    pcap_close(g_raw);
    return 0;
}

// Assembles the value byte by byte, whatever the host's order. The top byte is widened to unsigned
// before its shift, since 0x80 or more shifted by 24 would not fit an int.
uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Counts the records of a libpcap or pcapng stream as it arrives.
class RecordCounter {
public:
    explicit RecordCounter(const std::string& fifo) {
        // Started in the constructor's body, when the counters declared below thread_ are already
        // initialised. The path is captured by copy, so the thread doesn't depend on the caller's
        // string.
        thread_ = std::thread([this, fifo] { Run(fifo); });
    }
    // Blocks until Run sees the end of the stream, which comes only once every writer has closed
    // the fifo.
    ~RecordCounter() { thread_.join(); }
    uint64_t records() const { return records_; }
    bool started() const { return started_; }

private:
    void Run(const std::string& fifo) {
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        std::vector<uint8_t> buffer;
        std::vector<uint8_t> chunk(1 << 20);
        // Offset of the first byte not yet consumed. Each pass erases the whole records it walked,
        // so a record cut by the end of a read stays at the front and is completed by the next
        // one.
        size_t at = 0;
        bool pcapng = false, headerRead = false;
        for (;;) {
            const ssize_t got = read(fd, chunk.data(), chunk.size());
            if (got <= 0) break;
            buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + got);
            // A classic pcap file header is 24 bytes and is skipped. A pcapng stream starts with
            // an ordinary block, so its walk begins at 0.
            if (!headerRead && buffer.size() >= 24) {
                pcapng = Le32(buffer.data()) == 0x0A0D0D0A;
                at = pcapng ? 0 : 24;
                headerRead = true;
                started_ = true;
            }
            if (!headerRead) continue;
            uint64_t counted = 0;
            for (;;) {
                if (pcapng) {
                    if (buffer.size() - at < 8) break;
                    // The block's total length, which includes its own type and length fields.
                    const uint32_t length = Le32(&buffer[at + 4]);
                    if (buffer.size() - at < length) break;
                    // Type 6 is the enhanced packet block; section and interface blocks are
                    // stepped over uncounted.
                    if (Le32(&buffer[at]) == 6) ++counted;
                    at += length;
                } else {
                    if (buffer.size() - at < 16) break;
                    // The captured length sits at offset 8 of the 16-byte record header: a
                    // 100-byte frame takes 116 bytes.
                    const uint32_t length = 16 + Le32(&buffer[at + 8]);
                    if (buffer.size() - at < length) break;
                    ++counted;
                    at += length;
                }
            }
            // Published once per read, so records() advances in batches.
            records_ += counted;
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(at));
            at = 0;
        }
        close(fd);
    }

    std::thread thread_;
    std::atomic<uint64_t> records_{0};
    std::atomic<bool> started_{false};
};

// posix_spawn does not search PATH, so args must be non-empty and start with a usable path.
// Returns -1 on failure.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program's log goes to its standard output during a capture.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct SideResult {
    double framesPerSecond = 0;
    double sentPerSecond = 0;
    double cpuNanosecondsPerFrame = 0;  // the capturing process's user and system time
};

// One side: the capturing process writes into a fresh fifo while the writers
// run for the given time; frames/s counts what reached the fifo's reader.
SideResult RunSide(const std::vector<std::string>& command, const std::string& fifo,
                   const std::vector<Bytes>& frames, int senders, double seconds) {
    unlink(fifo.c_str());
    mkfifo(fifo.c_str(), 0600);
    SideResult result;
    // The reader opens the fifo on its own thread: that open blocks until a writer appears, and
    // here it would keep Spawn from being reached.
    auto counter = std::make_unique<RecordCounter>(fifo);
    const pid_t pid = Spawn(command);
    if (pid < 0) return result;
    // Waits at most 500 times 10 ms, 5 seconds, for the stream's header.
    for (int i = 0; i < 500 && !counter->started(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);
    // Leaves records that arrived during start-up out of the figures.
    const uint64_t before = counter->records();
    uint64_t sent = 0;
    {
        // One sender thread per frame kind, as fast as the kernel takes them.
        std::vector<std::unique_ptr<testbed::TrafficSenders>> writers;
        for (int i = 0; i < senders; ++i) {
            testbed::SenderPlan plan;
            plan.peers = {kPeer};
            // Kinds repeat when there are more senders than frames: five senders get kinds 0, 1,
            // 2, 0, 1.
            plan.fixedFrame = frames[i % frames.size()];
            writers.push_back(std::make_unique<testbed::TrafficSenders>(plan));
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        for (const auto& writer : writers) {
            writer->Stop();
            sent += writer->SentInAll();
        }
    }
    // Drained once the count stays put.
    uint64_t last = counter->records();
    do {
        last = counter->records();
        std::this_thread::sleep_for(200ms);
    } while (counter->records() != last);
    // Divided by the sending time alone: frames still queued when the writers stopped count, but
    // the time spent draining them does not.
    result.framesPerSecond = static_cast<double>(counter->records() - before) / seconds;
    result.sentPerSecond = static_cast<double>(sent) / seconds;
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    // Reaps the child and returns the usage of that process alone, over its whole life, start-up
    // included.
    wait4(pid, &status, 0, &usage);
    // Seconds and microseconds both become nanoseconds: 0.5 s of CPU over 1,000,000 frames gives
    // 500 ns a frame.
    const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e9 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e3;
    const uint64_t delivered = counter->records() - before;
    if (delivered) result.cpuNanosecondsPerFrame = cpu / static_cast<double>(delivered);
    // Joins the reader; this must follow wait4, as the child's exit closes its end of the fifo.
    counter.reset();
    unlink(fifo.c_str());
    return result;
}

std::vector<Bytes> BoardFrames() {
    const Bytes wpan(40, 0x41);
    oaiformat::Ieee802154HeaderFields plain;
    plain.channel = 15;
    plain.lqi = 200;
    // Copies plain, so both 802.15.4 frames share channel and LQI and differ in the mode and band
    // fields.
    oaiformat::Ieee802154HeaderFields modeBand = plain;
    modeBand.withModeAndBand = true;
    modeBand.band = 4;
    oaiformat::BleHeaderFields ble;
    ble.channel = 37;
    ble.idKind = oaiformat::kIdKindConnection;
    const Bytes bleRadio = {0xD6, 0xBE, 0x89, 0x8E, 0x00, 0x06, 1, 2, 3, 4, 5, 6, 0xAA, 0xBB, 0xCC};
    return {
        testbed::MakeEthernetFrame(oaiformat::kEtherType,
                                   oaiformat::Ieee802154Payload(plain, wpan)),
        testbed::MakeEthernetFrame(oaiformat::kEtherType,
                                   oaiformat::Ieee802154Payload(modeBand, wpan)),
        testbed::MakeEthernetFrame(oaiformat::kEtherType, oaiformat::BlePayload(ble, bleRadio))};
}

// Sorts its own copy. An even count yields the upper middle value: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark starts itself again with --raw, so this is settled before any option or
    // namespace work.
    if (argc == 4 && std::strcmp(argv[1], "--raw") == 0) return RawCapture(argv[2], argv[3]);
    int rounds = 5, senders = 3;
    double seconds = 1.0;
    // Options come in name and value pairs; unknown names are ignored. The lower bounds keep later
    // divisions valid: --seconds 0 becomes 0.2.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--senders") == 0) senders = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(0.2, std::atof(argv[i + 1]));
    }
    if (!testbed::CanMakeNamespaces()) {
        std::fprintf(stderr, "extcap_bench: needs root (a namespace of its own)\n");
        return 1;
    }
    testbed::TestNamespace ns;
    // On Linux, libpcap reports an interface's alias as its description.
    if (!ns.ok() || !ns.AddVeth(kDevice, kPeer) ||
        !testbed::TestNamespace::Run(std::string("ip link set dev ") + kDevice +
                                     " alias ' QAV RNDIS PORT '")) {
        std::fprintf(stderr, "extcap_bench: cannot make the link\n");
        return 1;
    }
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char dirTemplate[] = "/tmp/extcap_bench_XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string fifo = std::string(dirTemplate) + "/fifo";
    const auto frames = BoardFrames();
    const std::string self = argv[0];
    const std::vector<std::string> raw = {self, "--raw", kDevice, fifo};
    auto program = [&](const char* format) {
        return std::vector<std::string>{CAPBRIDGE_EXTCAP,
                                        "--capture",
                                        "--extcap-interface",
                                        std::string("capbridge-") + kDevice,
                                        "--fifo",
                                        fifo,
                                        "--format",
                                        format};
    };

    struct Side {
        const char* name;
        std::vector<std::string> command;
        std::vector<double> rates, sent, cpu;
    };
    // The positions matter: order below and the final tables address the sides by index, with the
    // raw baseline at 0.
    Side sides[] = {{"raw libpcap", raw, {}, {}, {}},
                    {"ethernet", program("ethernet"), {}, {}, {}},
                    {"radio", program("radio"), {}, {}, {}}};
    std::vector<double> ethernetRatios, radioRatios;
    for (int round = 0; round < rounds; ++round) {
        // The baseline runs before and after the program's two sides.
        double results[4] = {};
        const int order[4] = {0, 1, 2, 0};
        std::printf("round %d:", round + 1);
        for (int step = 0; step < 4; ++step) {
            Side& side = sides[order[step]];
            const SideResult result = RunSide(side.command, fifo, frames, senders, seconds);
            results[step] = result.framesPerSecond;
            side.rates.push_back(result.framesPerSecond);
            side.sent.push_back(result.sentPerSecond);
            side.cpu.push_back(result.cpuNanosecondsPerFrame);
            std::printf("  %s %.0f of %.0f", side.name, result.framesPerSecond,
                        result.sentPerSecond);
        }
        std::printf(" frames/s\n");
        // Averaging the two baseline runs evens out steady drift: 100 before and 80 after give 90,
        // so a side at 81 scores 0.9.
        const double baseline = (results[0] + results[3]) / 2;
        // A round without a baseline adds no ratio, though its rates stay in the medians.
        if (baseline <= 0) continue;
        ethernetRatios.push_back(results[1] / baseline);
        radioRatios.push_back(results[2] / baseline);
    }
    // Succeeds only on an empty directory; RunSide has unlinked the fifo by then.
    rmdir(dirTemplate);
    std::printf(
        "\n| Measure (median of %d rounds, %d writers, %.1f s a side) | capbridge-extcap | raw "
        "libpcap | ratio | target |\n",
        rounds, senders, seconds);
    std::printf("|---|---|---|---|---|\n");
    // The ratio is the median of the per-round ratios, so it can differ from the quotient of the
    // two medians beside it. Targets are only printed; the exit status ignores them.
    std::printf("| frames/s into the fifo, ethernet format | %.0f | %.0f | %.3f | >= 0.9 |\n",
                Median(sides[1].rates), Median(sides[0].rates), Median(ethernetRatios));
    std::printf("| frames/s into the fifo, radio format | %.0f | %.0f | %.3f | >= 0.8 |\n",
                Median(sides[2].rates), Median(sides[0].rates), Median(radioRatios));
    std::printf(
        "| frames/s the writers sent, ethernet and radio sides / raw sides | %.0f, %.0f | %.0f | | "
        "|\n",
        Median(sides[1].sent), Median(sides[2].sent), Median(sides[0].sent));
    // The CPU ratios, unlike the frame rates, are quotients of medians, shown as 0 when the raw
    // side has no figure.
    const double rawCpu = Median(sides[0].cpu);
    std::printf("| capturing process CPU ns per frame, ethernet format | %.0f | %.0f | %.3f | |\n",
                Median(sides[1].cpu), rawCpu, rawCpu > 0 ? Median(sides[1].cpu) / rawCpu : 0);
    std::printf("| capturing process CPU ns per frame, radio format | %.0f | %.0f | %.3f | |\n",
                Median(sides[2].cpu), rawCpu, rawCpu > 0 ? Median(sides[2].cpu) / rawCpu : 0);
    return 0;
}
