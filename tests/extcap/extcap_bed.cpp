// SPDX-License-Identifier: BSD-3-Clause
#include "extcap_bed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace extcaptest {
namespace {

uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool AddBoard(testbed::TestNamespace& ns, const std::string& device) {
    return ns.AddTap(device) && testbed::TestNamespace::Run("ip link set dev " + device +
                                                            " alias '" + kBoardAlias + "'");
}

std::vector<std::string> ExtcapCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {CAPBRIDGE_EXTCAP};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ExtcapResult RunExtcap(const std::vector<std::string>& args) {
    ChildProcess program(ExtcapCommand(args), BasicEnvironment());
    ExtcapResult result;
    result.exitStatus = program.Wait(std::chrono::seconds(30)).value_or(-1);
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

Fifo::Fifo() {
    char dirTemplate[] = "/tmp/extcap_fifo_XXXXXX";
    if (!mkdtemp(dirTemplate)) return;
    dir_ = dirTemplate;
    const std::string path = dir_ + "/capture";
    if (mkfifo(path.c_str(), 0600) == 0) path_ = path;
}

Fifo::~Fifo() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

PcapStreamReader::PcapStreamReader(const std::string& fifo) {
    // Non-blocking, so the open does not wait for the writer.
    fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

PcapStreamReader::~PcapStreamReader() { Close(); }

void PcapStreamReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool PcapStreamReader::ReadExactly(uint8_t* into, size_t length,
                                   std::chrono::steady_clock::time_point end) {
    size_t done = 0;
    while (done < length) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = read(fd_, into + done, length - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0) {
            // No writer (yet or any more): a writer not yet there shows as
            // end of file too, so wait a little before looking again.
            usleep(1000);
        } else if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool PcapStreamReader::ReadHeader(std::chrono::milliseconds deadline) {
    uint8_t header[24];
    if (fd_ < 0 || !ReadExactly(header, sizeof header, std::chrono::steady_clock::now() + deadline))
        return false;
    const uint32_t magic = Le32(header);
    if (magic != 0xA1B2C3D4 && magic != 0xA1B23C4D) return false;
    nanoseconds_ = magic == 0xA1B23C4D;
    linkType_ = Le32(header + 20);
    return true;
}

std::optional<StreamRecord> PcapStreamReader::Next(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    uint8_t header[16];
    if (!ReadExactly(header, sizeof header, end)) return std::nullopt;
    StreamRecord record;
    record.arrived = std::chrono::system_clock::now();
    const uint64_t fraction = Le32(header + 4);
    record.nanoseconds =
        uint64_t{Le32(header)} * 1000000000u + (nanoseconds_ ? fraction : fraction * 1000);
    const uint32_t length = Le32(header + 8);
    if (length > 262144) return std::nullopt;
    record.frame.resize(length);
    if (!ReadExactly(record.frame.data(), length, end)) return std::nullopt;
    return record;
}

bool PcapStreamReader::EndsCleanly(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        pollfd wait{fd_, POLLIN, 0};
        poll(&wait, 1, 50);
        uint8_t byte;
        const ssize_t got = read(fd_, &byte, 1);
        if (got == 0 && (wait.revents & POLLHUP)) return true;
        if (got > 0) return false;  // more than whole records
    }
    return false;
}

}  // namespace extcaptest
