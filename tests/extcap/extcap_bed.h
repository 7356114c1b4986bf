// SPDX-License-Identifier: BSD-3-Clause
// What the extcap tests share: boards as aliased tap devices in a namespace
// of the test's own, the extcap program run directly (as root) or by tshark,
// and the capture stream read back from the fifo as it arrives.
#ifndef EXTCAP_TEST_EXTCAP_BED_H
#define EXTCAP_TEST_EXTCAP_BED_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_namespace.h"

namespace extcaptest {

using Bytes = std::vector<uint8_t>;

constexpr const char* kBoardAlias = " QAV RNDIS PORT ";

// A tap device that discovery lists as a board, in the namespace.
bool AddBoard(testbed::TestNamespace& ns, const std::string& device);

struct ExtcapResult {
    int exitStatus = -1;  // -1 when the program did not end by itself
    std::string out;
    std::string err;
};

// Runs the extcap program to its end.
ExtcapResult RunExtcap(const std::vector<std::string>& args);
std::vector<std::string> ExtcapCommand(const std::vector<std::string>& args);

std::vector<std::string> Lines(const std::string& text);

// A fifo of the test's own, removed with its folder.
class Fifo {
public:
    Fifo();
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    const std::string& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

private:
    std::string dir_;
    std::string path_;
};

struct StreamRecord {
    uint64_t nanoseconds = 0;                       // the record's timestamp
    std::chrono::system_clock::time_point arrived;  // when the test read it
    Bytes frame;
};

// Reads a libpcap stream from a fifo as it comes: opens the read end (which
// lets the writer's open return), then the header, then records.
class PcapStreamReader {
public:
    explicit PcapStreamReader(const std::string& fifo);
    ~PcapStreamReader();
    PcapStreamReader(const PcapStreamReader&) = delete;
    PcapStreamReader& operator=(const PcapStreamReader&) = delete;

    // Reads the header; false when it does not come or is not a pcap header.
    bool ReadHeader(std::chrono::milliseconds deadline);
    uint32_t linkType() const { return linkType_; }
    bool nanoseconds() const { return nanoseconds_; }
    std::optional<StreamRecord> Next(std::chrono::milliseconds deadline);
    // True once the writer has closed its end after whole records only.
    bool EndsCleanly(std::chrono::milliseconds deadline);
    void Close();

private:
    bool ReadExactly(uint8_t* into, size_t length, std::chrono::steady_clock::time_point end);
    int fd_ = -1;
    uint32_t linkType_ = 0;
    bool nanoseconds_ = false;
};

}  // namespace extcaptest

#endif
