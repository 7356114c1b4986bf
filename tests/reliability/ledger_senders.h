// The far ends of the test links as traffic sources: send-only AF_PACKET
// sockets that write ledger frames, and threads that feed several links at a
// fixed rate or as fast as the kernel takes them.
#ifndef CAPBRIDGE_RELIABILITY_LEDGER_SENDERS_H
#define CAPBRIDGE_RELIABILITY_LEDGER_SENDERS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace reliability {

// A raw socket bound to one device that only sends: it takes no copy of what
// arrives, so a long run fills no receive queue.
class SendSocket {
public:
    explicit SendSocket(const std::string& device);
    ~SendSocket();
    SendSocket(const SendSocket&) = delete;
    SendSocket& operator=(const SendSocket&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool Send(const uint8_t* frame, size_t length);

private:
    int fd_ = -1;
};

struct SenderPlan {
    std::vector<std::string> peers;  // stream firstStream + i is written onto peers[i]
    uint32_t firstStream = 0;
    int threads = 1;                 // each thread feeds every threads-th stream
    uint32_t framesPerSecond = 0;    // per stream; 0: as fast as the kernel takes them
    size_t frameLength = 60;
};

// Stream s writes the frames (s, 0), (s, 1), ... in order. A write the kernel
// refuses is retried with the same sequence number, so every number counted
// as sent left the socket exactly once.
class LedgerSenders {
public:
    explicit LedgerSenders(const SenderPlan& plan);
    ~LedgerSenders();  // stops and joins
    LedgerSenders(const LedgerSenders&) = delete;
    LedgerSenders& operator=(const LedgerSenders&) = delete;

    bool ok() const { return ok_; }
    void Stop();
    // By index into the plan's peers.
    uint64_t Sent(size_t peer) const { return counters_[peer].sent.load(); }
    uint64_t Refused(size_t peer) const { return counters_[peer].refused.load(); }
    // A stream whose device went away stops; the others go on.
    bool Stopped(size_t peer) const { return counters_[peer].gone.load(); }

private:
    struct Counters {
        std::atomic<uint64_t> sent{0};
        std::atomic<uint64_t> refused{0};
        std::atomic<bool> gone{false};
    };
    void Feed(int thread);

    SenderPlan plan_;
    std::vector<std::unique_ptr<SendSocket>> sockets_;
    std::unique_ptr<Counters[]> counters_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    bool ok_ = true;
};

}  // namespace reliability

#endif
