// SPDX-License-Identifier: BSD-3-Clause
// Listens on the far end of a link and notes every intact test frame that
// arrives there, so a test can check that what the library reported sent did
// reach the wire, and nothing else did.
#ifndef CAPBRIDGE_TESTBED_PEER_RECORDER_H
#define CAPBRIDGE_TESTBED_PEER_RECORDER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testbed {

class PeerRecorder {
public:
    explicit PeerRecorder(const std::string& device);
    ~PeerRecorder();  // stops and joins
    PeerRecorder(const PeerRecorder&) = delete;
    PeerRecorder& operator=(const PeerRecorder&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Returns once nothing has arrived for quiet, then stops listening.
    void StopWhenQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
    // The sequence numbers of one stream, in the order they arrived.
    std::vector<uint32_t> Sequences(uint32_t stream);

private:
    void Listen();

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> lastArrivalNs_{0};
    std::mutex mutex_;
    std::map<uint32_t, std::vector<uint32_t>> sequences_;
    std::thread thread_;
};

}  // namespace testbed

#endif
