// SPDX-License-Identifier: BSD-3-Clause
// The byte layout of the two capture-file formats the program streams: a
// libpcap file (one link type) and a pcapng section (one interface per link
// type). Little-endian throughout, as the magic numbers tell the reader.
#ifndef CAPEXTCAP_CAPTURE_RECORDS_H
#define CAPEXTCAP_CAPTURE_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capextcap {

using Bytes = std::vector<uint8_t>;

struct Timestamp {
    int64_t seconds = 0;
    uint32_t fraction = 0;  // nanoseconds, or microseconds
    bool nanoseconds = false;
    uint64_t Nanoseconds() const;
};

void AppendLe16(Bytes& out, uint16_t value);
void AppendLe32(Bytes& out, uint32_t value);
void AppendLe64(Bytes& out, uint64_t value);
void AppendBytes(Bytes& out, const uint8_t* data, size_t length);
void PadTo4(Bytes& out);

// libpcap file: the header, then one record per frame.
void AppendPcapFileHeader(Bytes& out, uint32_t linkType, uint32_t snapshotLength, bool nanoseconds);
void AppendPcapRecord(Bytes& out, const Timestamp& time, const uint8_t* frame,
                      size_t capturedLength, size_t wireLength);

// pcapng: a section header, interface descriptions (numbered from 0 in the
// order written, each with nanosecond times), enhanced packet blocks.
void AppendPcapngSectionHeader(Bytes& out);
void AppendPcapngInterface(Bytes& out, uint16_t linkType, uint32_t snapshotLength);

// An enhanced packet block around a packet that the caller appends between
// Begin and End.
size_t BeginPcapngPacket(Bytes& out, uint32_t interfaceId, const Timestamp& time);
void EndPcapngPacket(Bytes& out, size_t begin);

}  // namespace capextcap

#endif
