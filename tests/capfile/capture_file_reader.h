// SPDX-License-Identifier: BSD-3-Clause
// Reading capture files back for the tests: through libpcap as any reader
// would, and byte by byte, for what libpcap will not hand over.
#ifndef CAPFILE_TEST_CAPTURE_FILE_READER_H
#define CAPFILE_TEST_CAPTURE_FILE_READER_H

#include <cstdint>
#include <string>
#include <vector>

namespace capfiletest {

struct Record {
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    uint32_t capturedLength = 0;
    uint32_t wireLength = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const Record& other) const {
        return seconds == other.seconds && microseconds == other.microseconds &&
               capturedLength == other.capturedLength && wireLength == other.wireLength &&
               bytes == other.bytes;
    }
};

// The snapshot length in the file header; longer frames are recorded cut to it.
constexpr uint32_t kSnapLength = 65536;

// The record that AddPacketToPCAP802_15_4Capture should write for these arguments.
Record Expected(const std::vector<uint8_t>& frame, int64_t seconds, uint32_t microseconds);

struct Capture {
    bool opened = false;
    std::string error;        // libpcap's text when it refused the file or a record
    int linkType = -1;
    int snapLength = -1;
    std::vector<Record> records;
};

// Every record that pcap_next_ex hands out, up to the end or the first error.
Capture ReadWithLibpcap(const std::string& path);

struct RawCapture {
    bool headerComplete = false;  // the 24-byte file header is there
    uint32_t magic = 0;           // native byte order, as the dump writer writes it
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    uint32_t snapLength = 0;
    uint32_t linkType = 0;
    std::vector<Record> records;  // whole records only
    size_t trailingBytes = 0;     // bytes of an incomplete record at the end
};

RawCapture ParseRaw(const std::string& path);

std::vector<uint8_t> FileBytes(const std::string& path);

}  // namespace capfiletest

#endif
