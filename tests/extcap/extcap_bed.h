// SPDX-License-Identifier: BSD-3-Clause
// What the extcap tests share: boards as aliased tap devices in a namespace
// of the test's own, the extcap program run directly (as root) or by tshark,
// and the capture stream read back from the fifo as it arrives.
#ifndef EXTCAP_TEST_EXTCAP_BED_H
#define EXTCAP_TEST_EXTCAP_BED_H

#include <chrono>
#include <cstdint>
#include <map>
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

// A board's Ethernet frame of the given frame kind (0 and 1: 802.15.4, 2:
// BLE) that both formats carry, told apart by its marker.
Bytes AdapterFrame(uint8_t kind, uint8_t marker);

struct ExtcapResult {
    int exitStatus = -1;  // -1 when the program did not end by itself
    std::string out;
    std::string err;
};

// Runs the extcap program to its end (within `deadline`; exitStatus -1 past
// it), by default with BasicEnvironment().
ExtcapResult RunExtcap(const std::vector<std::string>& args);
ExtcapResult RunExtcap(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       std::chrono::milliseconds deadline, const ChildStart& start = {});
std::vector<std::string> ExtcapCommand(const std::vector<std::string>& args);
// The program capturing the interface into the fifo (or a file), as Wireshark
// starts it, with the extra arguments after.
std::vector<std::string> CaptureCommand(const std::string& interface, const std::string& fifo,
                                        const std::vector<std::string>& extra = {});

std::vector<std::string> Lines(const std::string& text);

// One "key=value ..." line of the board simulator's --verbose output.
std::map<std::string, std::string> Described(const std::string& line);

// A fifo of the test's own, removed with its folder.
class Fifo {
public:
    Fifo();
    ~Fifo();
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    const std::string& path() const { return path_; }
    bool ok() const { return !path_.empty(); }
    // Lets the unprivileged user open it too.
    bool Share() const;

private:
    std::string dir_;
    std::string path_;
};

struct StreamRecord {
    uint64_t nanoseconds = 0;                       // the record's timestamp
    std::chrono::system_clock::time_point arrived;  // when the test read it
    uint32_t interfaceId = 0;                       // pcapng: the packet's interface
    Bytes frame;
};

// A pcapng interface description and the last statistics block of it.
struct StreamInterface {
    uint16_t linkType = 0;
    uint32_t snapshotLength = 0;
    std::string name;          // if_name
    std::string description;   // if_description
    size_t packetsBefore = 0;  // packets of the stream that came before it
    bool hasStatistics = false;
    uint64_t received = 0;   // isb_ifrecv
    uint64_t dropped = 0;    // isb_ifdrop
    uint64_t delivered = 0;  // isb_usrdeliv
    std::string comment;
};

// Reads a capture stream from a fifo as it comes, a libpcap one or a pcapng
// one: opens the read end (which lets the writer's open return), then the
// header, then records; pcapng interface and statistics blocks are kept as
// they pass. Reads a capture file the same way, its end as the writer gone.
class StreamReader {
public:
    explicit StreamReader(const std::string& fifo);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Reads the file header or section header; false when none comes.
    bool ReadHeader(std::chrono::milliseconds deadline);
    bool pcapng() const { return pcapng_; }
    uint32_t linkType() const { return linkType_; }  // libpcap streams
    bool nanoseconds() const { return nanoseconds_; }
    std::optional<StreamRecord> Next(std::chrono::milliseconds deadline);
    // True once the writer has closed its end after whole records (and
    // blocks) only.
    bool EndsCleanly(std::chrono::milliseconds deadline);
    const std::vector<StreamInterface>& interfaces() const { return interfaces_; }
    // True when a writer has opened the fifo and closed it again, having
    // written nothing that is still unread.
    bool WriterCameAndLeft();
    // Bytes written into the fifo and not yet read.
    int Unread() const;
    void Close();

private:
    enum class Read { kWhole, kNothing, kPart };
    Read ReadExactly(uint8_t* into, size_t length, std::chrono::steady_clock::time_point end);
    // The next pcapng block's type and body; false at the deadline or the end.
    bool NextBlock(uint32_t& type, Bytes& body, std::chrono::steady_clock::time_point end,
                   bool* endedCleanly = nullptr);
    void TakeInterface(const Bytes& body);
    void TakeStatistics(const Bytes& body);
    int fd_ = -1;
    bool regularFile_ = false;
    bool pcapng_ = false;
    uint32_t linkType_ = 0;
    bool nanoseconds_ = false;
    size_t packets_ = 0;
    std::vector<StreamInterface> interfaces_;
};

// The size of a file; -1 when there is none.
long FileSize(const std::string& path);

// Waits until the file holds anything: its writer has begun.
bool WaitUntilWritten(const std::string& path, std::chrono::milliseconds deadline);

// The packet blocks (type 6) that a pcapng file holds whole so far.
size_t PacketBlocks(const std::string& path);

// Waits until the file holds `packets` packet blocks or more.
bool WaitForPacketBlocks(const std::string& path, size_t packets,
                         std::chrono::milliseconds deadline);

// Waits until the process has its SIGTERM handler in place: from then on a
// stop request reaches the program itself.
bool WaitForStopHandler(pid_t pid, std::chrono::milliseconds deadline);

// Waits until the process sleeps in poll(), as the program does while it
// waits for the fifo's reader.
bool WaitUntilPolling(pid_t pid, std::chrono::milliseconds deadline);

// The most memory the process has held (VmHWM), in kB; 0 when unknown.
long PeakMemoryKb(pid_t pid);

}  // namespace extcaptest

#endif
