// SPDX-License-Identifier: BSD-3-Clause
#include "capture_file_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <pcap/pcap.h>

namespace capfiletest {
namespace {

// Gives the tests two independent ways to read a pcap file back, plus the value to compare with.
// One path lets libpcap parse the file and copies out each record it yields. The other loads all
// bytes into memory and walks them by offset, which also shows the header fields and any
// incomplete tail. Both paths, and the builder of expected records, produce the same Record type,
// so results compare with operator==. No state is kept between calls.
struct PcapCloser {
    void operator()(pcap_t* handle) const { pcap_close(handle); }
};

template <typename T>
T Read(const std::vector<uint8_t>& bytes, size_t offset) {
    // Copied with memcpy because a record body of odd length leaves the next header misaligned.
    // There is no bounds check: the caller must know that offset + sizeof(T) lies within bytes.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

constexpr size_t kFileHeaderSize = 24;
constexpr size_t kRecordHeaderSize = 16;

}  // namespace

// The cast keeps the low 32 bits of the seconds, so -1 becomes 0xFFFFFFFF. A 65537-byte frame
// gives kept 65536 and length 65537.
Record Expected(const std::vector<uint8_t>& frame, int64_t seconds, uint32_t microseconds) {
    const auto length = static_cast<uint32_t>(frame.size());
    const uint32_t kept = std::min(length, kSnapLength);
    return Record{static_cast<uint32_t>(seconds), microseconds, kept, length,
                  std::vector<uint8_t>(frame.begin(), frame.begin() + kept)};
}

Capture ReadWithLibpcap(const std::string& path) {
    Capture capture;
    char errorText[PCAP_ERRBUF_SIZE] = {};
    std::unique_ptr<pcap_t, PcapCloser> handle(pcap_open_offline(path.c_str(), errorText));
    if (!handle) {
        capture.error = errorText;
        return capture;
    }
    capture.opened = true;
    capture.linkType = pcap_datalink(handle.get());
    capture.snapLength = pcap_snapshot(handle.get());
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int result;
    // The data pointer is only good until the next call, so each record's bytes are copied out.
    while ((result = pcap_next_ex(handle.get(), &header, &data)) == 1) {
        capture.records.push_back(Record{static_cast<uint32_t>(header->ts.tv_sec),
                                         static_cast<uint32_t>(header->ts.tv_usec),
                                         header->caplen, header->len,
                                         std::vector<uint8_t>(data, data + header->caplen)});
    }
    // The normal end of the file is a different negative result and leaves error empty. Records
    // read before a failure are kept.
    if (result == PCAP_ERROR) capture.error = pcap_geterr(handle.get());
    return capture;
}

RawCapture ParseRaw(const std::string& path) {
    RawCapture capture;
    const std::vector<uint8_t> bytes = FileBytes(path);
    if (bytes.size() < kFileHeaderSize) {
        capture.trailingBytes = bytes.size();
        return capture;
    }
    capture.headerComplete = true;
    capture.magic = Read<uint32_t>(bytes, 0);
    capture.versionMajor = Read<uint16_t>(bytes, 4);
    capture.versionMinor = Read<uint16_t>(bytes, 6);
    capture.snapLength = Read<uint32_t>(bytes, 16);
    capture.linkType = Read<uint32_t>(bytes, 20);

    size_t offset = kFileHeaderSize;
    // The subtraction cannot wrap: offset starts at 24, within the size, and moves only past
    // bodies known to fit.
    while (bytes.size() - offset >= kRecordHeaderSize) {
        Record record;
        record.seconds = Read<uint32_t>(bytes, offset);
        record.microseconds = Read<uint32_t>(bytes, offset + 4);
        record.capturedLength = Read<uint32_t>(bytes, offset + 8);
        record.wireLength = Read<uint32_t>(bytes, offset + 12);
        const size_t body = offset + kRecordHeaderSize;
        // Breaking before offset moves makes trailingBytes count the partial record's header too.
        if (bytes.size() - body < record.capturedLength) break;
        record.bytes.assign(bytes.begin() + body, bytes.begin() + body + record.capturedLength);
        capture.records.push_back(std::move(record));
        // The record was moved from, so its length is taken from the stored copy.
        offset = body + capture.records.back().capturedLength;
    }
    capture.trailingBytes = bytes.size() - offset;
    return capture;
}

// A file that cannot be opened yields an empty vector, which ParseRaw reports as an incomplete
// header.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace capfiletest
