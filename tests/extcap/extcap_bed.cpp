// SPDX-License-Identifier: BSD-3-Clause
#include "extcap_bed.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "adapter_header.h"
#include "frame_port.h"
#include "spawned_program.h"
#include "wait.h"

namespace fs = std::filesystem;

namespace extcaptest {
namespace {

// Gives the extcap tests their common tools: it builds board frames, runs the extcap program and
// reads its capture stream back while it is still being written. StreamReader opens the fifo
// without blocking, ReadHeader settles whether the stream is libpcap or pcapng, and Next and
// EndsCleanly read on from there; their reads go through ReadExactly, which keeps the deadline.
// Numbers are decoded as little-endian, so streams have to be in that byte order. The functions at
// the end poll a file or /proc until a wanted state is reached.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened before its shift, as 0xA1 << 24 does not fit in an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Le64(const uint8_t* p) { return Le32(p) | uint64_t{Le32(p + 4)} << 32; }

constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kInterfaceBlock = 1;
constexpr uint32_t kStatisticsBlock = 5;
constexpr uint32_t kPacketBlock = 6;
// Upper bound of 262208 bytes for a block or record, so that NextBlock and Next refuse a garbled
// length before making a buffer for it.
constexpr uint32_t kLongestRecord = 262144 + 64;

// Calls take(code, value, length) for each option of a block body from `at`.
template <typename Take>
void EachOption(const Bytes& body, size_t at, Take take) {
    while (at + 4 <= body.size()) {
        const uint16_t code = Le16(&body[at]);
        const uint16_t length = Le16(&body[at + 2]);
        // Code 0 ends the list. An option that claims more bytes than the body has left ends the
        // walk too, without reaching take.
        if (code == 0 || at + 4 + length > body.size()) return;
        take(code, &body[at + 4], length);
        // Values are padded to a multiple of 4: a length of 5 moves on by 4 + 8 = 12 bytes.
        at += 4 + ((length + 3u) & ~3u);
    }
}

}  // namespace

bool AddBoard(testbed::TestNamespace& ns, const std::string& device) {
    return ns.AddTap(device) && ns.SetAlias(device, kBoardAlias);
}

Bytes AdapterFrame(uint8_t kind, uint8_t marker) {
    // An access address, then the marker's bytes; for 802.15.4 a data frame
    // with short addresses whose last two bytes stand for the FCS.
    Bytes radio = {0xD6, 0xBE, 0x89, 0x8E};
    // Marker 0x10 gives the bytes 0x10 to 0x1B. The cast wraps past 0xFF, so marker 0xFA ends with
    // 0x05.
    for (uint8_t i = 0; i < 12; ++i) radio.push_back(static_cast<uint8_t>(marker + i));
    if (kind == oaiformat::kFrameKindBle) {
        oaiformat::BleHeaderFields ble;
        ble.channel = 37;
        return testbed::MakeEthernetFrame(oaiformat::kEtherType, oaiformat::BlePayload(ble, radio));
    }
    oaiformat::Ieee802154HeaderFields fields;
    fields.withModeAndBand = kind == oaiformat::kFrameKind802154ModeBand;
    fields.channel = 11;
    fields.lqi = 200;
    return testbed::MakeEthernetFrame(oaiformat::kEtherType,
                                      oaiformat::Ieee802154Payload(fields, radio));
}

std::vector<std::string> ExtcapCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {CAPBRIDGE_EXTCAP};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string> CaptureCommand(const std::string& interface, const std::string& fifo,
                                        const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--capture", "--extcap-interface", interface, "--fifo", fifo};
    args.insert(args.end(), extra.begin(), extra.end());
    return ExtcapCommand(args);
}

ExtcapResult RunExtcap(const std::vector<std::string>& args) {
    return RunExtcap(args, BasicEnvironment(), std::chrono::seconds(30));
}

ExtcapResult RunExtcap(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       std::chrono::milliseconds deadline, const ChildStart& start) {
    // Lives until the return, when its destructor kills a program that is still running and
    // deletes the output files. Out and Err therefore have to be read inside this function.
    ChildProcess program(ExtcapCommand(args), env, start);
    ExtcapResult result;
    result.exitStatus = program.Wait(deadline).value_or(-1);
    result.out = program.Out();
    result.err = program.Err();
    return result;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::map<std::string, std::string> Described(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        // Splits at the first equals sign, so "a=b=c" gives a the value "b=c". Words without one
        // are dropped, and a repeated key keeps its last value.
        const size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

Fifo::Fifo() {
    char dirTemplate[] = "/tmp/extcap_fifo_XXXXXX";
    if (!mkdtemp(dirTemplate)) return;
    dir_ = dirTemplate;
    const std::string path = dir_ + "/capture";
    // path_ is set only once the fifo exists, so ok() covers both steps, while dir_ is already set
    // and gets the folder removed even if mkfifo fails.
    if (mkfifo(path.c_str(), 0600) == 0) path_ = path;
}

Fifo::~Fifo() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool Fifo::Share() const {
    // mkdtemp makes the folder for its owner only, so the folder has to be opened up as well as
    // the fifo. chmod is not cut down by the umask.
    return chmod(dir_.c_str(), 0755) == 0 && chmod(path_.c_str(), 0666) == 0;
}

StreamReader::StreamReader(const std::string& fifo) {
    // Non-blocking, so the open does not wait for the writer.
    fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    // Reading 0 bytes is final in a regular file, but in a fifo it may just mean that no writer
    // has come yet.
    regularFile_ = fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

StreamReader::~StreamReader() { Close(); }

void StreamReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

StreamReader::Read StreamReader::ReadExactly(uint8_t* into, size_t length,
                                             std::chrono::steady_clock::time_point end) {
    size_t done = 0;
    while (done < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Less than a whole millisecond left counts as past the deadline.
        if (left.count() <= 0) return done ? Read::kPart : Read::kNothing;
        pollfd wait{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the time check above. After Close, fd_ is
        // -1, which poll ignores, so a read then waits out its deadline.
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        // Asks for no more than is still missing, so the bytes of the next record stay in the
        // fifo.
        const ssize_t got = read(fd_, into + done, length - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0) {
            // No writer (yet or any more): a writer not yet there shows as
            // end of file too, so wait a little before looking again.
            if (regularFile_ || (wait.revents & POLLHUP))
                return done ? Read::kPart : Read::kNothing;
            usleep(1000);
        } else if (errno != EAGAIN && errno != EINTR) {
            return done ? Read::kPart : Read::kNothing;
        }
    }
    return Read::kWhole;
}

bool StreamReader::ReadHeader(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    uint8_t magic[4];
    if (fd_ < 0 || ReadExactly(magic, sizeof magic, end) != Read::kWhole) return false;
    if (Le32(magic) == kSectionHeaderBlock) {
        // The rest of the section header: its length, then the body.
        uint8_t length[4];
        // 28 bytes is the smallest section header: type, length, byte-order magic, version, 8
        // bytes of section length and the length again. Eight of them are read by now.
        if (ReadExactly(length, 4, end) != Read::kWhole || Le32(length) < 28) return false;
        Bytes rest(Le32(length) - 8);
        if (ReadExactly(rest.data(), rest.size(), end) != Read::kWhole) return false;
        pcapng_ = true;
        // Packet timestamps are taken as counts of nanoseconds; no resolution option is looked at.
        nanoseconds_ = true;
        return Le32(rest.data()) == 0x1A2B3C4D;
    }
    uint8_t header[20];
    if (ReadExactly(header, sizeof header, end) != Read::kWhole) return false;
    // The first magic number stands for microsecond timestamps, the second for nanosecond ones.
    if (Le32(magic) != 0xA1B2C3D4 && Le32(magic) != 0xA1B23C4D) return false;
    nanoseconds_ = Le32(magic) == 0xA1B23C4D;
    // Byte 16 here is byte 20 of the file header, since the magic number was read separately.
    linkType_ = Le32(header + 16);
    return true;
}

bool StreamReader::NextBlock(uint32_t& type, Bytes& body, std::chrono::steady_clock::time_point end,
                             bool* endedCleanly) {
    uint8_t head[8];
    const Read got = ReadExactly(head, sizeof head, end);
    // kNothing also comes from a deadline that passed before the first byte, so EndsCleanly asks
    // WriterCameAndLeft as well.
    if (endedCleanly) *endedCleanly = got == Read::kNothing;
    if (got != Read::kWhole) return false;
    type = Le32(head);
    const uint32_t length = Le32(head + 4);
    // A block is at least its type and its two lengths, 12 bytes, and a multiple of 4 long.
    if (length < 12 || length % 4 || length > kLongestRecord) return false;
    body.resize(length - 8);
    if (ReadExactly(body.data(), body.size(), end) != Read::kWhole) return false;
    // The length is repeated at the end of a block and then cut off: for a length of 32, 24 bytes
    // are read and a body of 20 is left.
    if (Le32(&body[body.size() - 4]) != length) return false;
    body.resize(body.size() - 4);
    // Done here so that these blocks are kept whether Next or EndsCleanly comes across them.
    if (type == kInterfaceBlock) TakeInterface(body);
    if (type == kStatisticsBlock) TakeStatistics(body);
    return true;
}

void StreamReader::TakeInterface(const Bytes& body) {
    if (body.size() < 8) return;
    StreamInterface added;
    added.linkType = Le16(&body[0]);
    added.snapshotLength = Le32(&body[4]);
    // packets_ is raised by the callers of NextBlock, so it counts just the packets before this
    // block.
    added.packetsBefore = packets_;
    EachOption(body, 8, [&added](uint16_t code, const uint8_t* value, uint16_t length) {
        const std::string text(reinterpret_cast<const char*>(value), length);
        if (code == 2) added.name = text;
        if (code == 3) added.description = text;
    });
    // The place in this list is the interface number that packet and statistics blocks refer to,
    // so the order must stay that of the stream.
    interfaces_.push_back(added);
}

void StreamReader::TakeStatistics(const Bytes& body) {
    // Needs the interface number and the timestamp, 12 bytes, and an interface described earlier
    // in the stream.
    if (body.size() < 12 || Le32(&body[0]) >= interfaces_.size()) return;
    StreamInterface& counted = interfaces_[Le32(&body[0])];
    counted.hasStatistics = true;
    EachOption(body, 12, [&counted](uint16_t code, const uint8_t* value, uint16_t length) {
        if (code == 1) counted.comment.assign(reinterpret_cast<const char*>(value), length);
        // The comment may have any length, but the counters are 8-byte numbers. A counter that a
        // later block leaves out keeps its earlier value.
        if (length != 8) return;
        if (code == 4) counted.received = Le64(value);
        if (code == 5) counted.dropped = Le64(value);
        if (code == 8) counted.delivered = Le64(value);
    });
}

std::optional<StreamRecord> StreamReader::Next(std::chrono::milliseconds deadline) {
    // One deadline covers the whole call, skipped blocks included. Bytes already read are not put
    // back, so a deadline that falls inside a record leaves the stream out of step.
    const auto end = std::chrono::steady_clock::now() + deadline;
    StreamRecord record;
    if (pcapng_) {
        uint32_t type = 0;
        Bytes body;
        do {
            if (!NextBlock(type, body, end)) return std::nullopt;
        } while (type != kPacketBlock);
        if (body.size() < 20) return std::nullopt;
        record.arrived = std::chrono::system_clock::now();
        record.interfaceId = Le32(&body[0]);
        // The high half comes first: 1 and 5 give 4294967301.
        record.nanoseconds = uint64_t{Le32(&body[4])} << 32 | Le32(&body[8]);
        const uint32_t captured = Le32(&body[12]);
        if (20 + captured > body.size()) return std::nullopt;
        // Takes the captured length only, leaving out padding and options: a frame of 61 bytes is
        // followed by 3 of padding.
        record.frame.assign(body.begin() + 20, body.begin() + 20 + captured);
        ++packets_;
        return record;
    }
    uint8_t header[16];
    if (ReadExactly(header, sizeof header, end) != Read::kWhole) return std::nullopt;
    record.arrived = std::chrono::system_clock::now();
    const uint64_t fraction = Le32(header + 4);
    // Seconds 2 and fraction 5 give 2000005000 in a microsecond stream and 2000000005 in a
    // nanosecond one.
    record.nanoseconds =
        uint64_t{Le32(header)} * 1000000000u + (nanoseconds_ ? fraction : fraction * 1000);
    const uint32_t length = Le32(header + 8);
    if (length > kLongestRecord) return std::nullopt;
    record.frame.resize(length);
    if (ReadExactly(record.frame.data(), length, end) != Read::kWhole) return std::nullopt;
    ++packets_;
    return record;
}

bool StreamReader::EndsCleanly(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    if (pcapng_) {
        // Whole blocks (statistics, say) may still come before the end.
        for (;;) {
            uint32_t type = 0;
            Bytes body;
            bool endedCleanly = false;
            if (!NextBlock(type, body, end, &endedCleanly))
                return endedCleanly && WriterCameAndLeft();
            // Packets that no call of Next took are counted all the same, which keeps
            // packetsBefore right for an interface described after them.
            if (type == kPacketBlock) ++packets_;
        }
    }
    uint8_t byte;
    // A single byte is enough to tell: if one arrives, the stream did not end after the last
    // record.
    return ReadExactly(&byte, 1, end) == Read::kNothing && WriterCameAndLeft();
}

bool StreamReader::WriterCameAndLeft() {
    if (regularFile_) return true;
    pollfd check{fd_, POLLIN, 0};
    // On Linux a fifo shows POLLHUP only after a writer has opened and closed it. It can show
    // while data is still buffered, hence the check of Unread.
    return fd_ >= 0 && poll(&check, 1, 0) > 0 && (check.revents & POLLHUP) && Unread() == 0;
}

int StreamReader::Unread() const {
    int bytes = 0;
    return fd_ >= 0 && ioctl(fd_, FIONREAD, &bytes) == 0 ? bytes : 0;
}

namespace {

// A line "Key:\tvalue" of /proc/PID/status.
std::string StatusField(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The colon is compared too, so a longer key with the same start does not match. The value
    // keeps its leading tab, which stoull and stol skip.
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0) return line.substr(key.size() + 1);
    return {};
}

}  // namespace

long FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

size_t PacketBlocks(const std::string& path) {
    const std::string bytes = testbed::ReadFile(path);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t packets = 0;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const uint32_t length = Le32(data + at + 4);
        // A block reaching past the end is still being written, so counting stops there. The lower
        // bound also keeps a length of 0 from holding the loop in place.
        if (length < 12 || length > bytes.size() - at) break;
        packets += Le32(data + at) == kPacketBlock;
        at += length;
    }
    return packets;
}

bool WaitUntilWritten(const std::string& path, std::chrono::milliseconds deadline) {
    // A file not there yet has size -1, so the wait may begin before the writer creates it.
    return testbed::WaitUntil([&] { return FileSize(path) > 0; }, deadline,
                              std::chrono::milliseconds(10));
}

bool WaitForPacketBlocks(const std::string& path, size_t packets,
                         std::chrono::milliseconds deadline) {
    return testbed::WaitUntil([&] { return PacketBlocks(path) >= packets; }, deadline,
                              std::chrono::milliseconds(10));
}

bool WaitForStopHandler(pid_t pid, std::chrono::milliseconds deadline) {
    return testbed::WaitUntil(
        [&] {
            const std::string caught = StatusField(pid, "SigCgt");
            // SigCgt is a hexadecimal mask with signal n at bit n - 1: SIGTERM is 15, so a mask of
            // 4000 shifted by 14 gives 1.
            return !caught.empty() && (std::stoull(caught, nullptr, 16) >> (SIGTERM - 1)) & 1;
        },
        deadline, std::chrono::milliseconds(2));
}

bool WaitUntilPolling(pid_t pid, std::chrono::milliseconds deadline) {
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    return testbed::WaitUntil(
        [&] {
            // The number of the system call the process is blocked in.
            std::ifstream in(path);
            long number = -1;
            // For a process that is not blocked the file holds a word instead of a number, so the
            // read fails and the wait goes on.
            return (in >> number) && (number == SYS_poll || number == SYS_ppoll);
        },
        deadline, std::chrono::milliseconds(2));
}

long PeakMemoryKb(pid_t pid) {
    const std::string peak = StatusField(pid, "VmHWM");
    // stol stops at the unit after the number. An empty field, as for a process that is gone,
    // gives 0.
    return peak.empty() ? 0 : std::stol(peak);
}

}  // namespace extcaptest
