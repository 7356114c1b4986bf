// SPDX-License-Identifier: BSD-3-Clause
// The byte layout of the two capture-file formats the program streams: a
// libpcap file (one link type) and a pcapng section (one interface per link
// type). Little-endian throughout, as the magic numbers tell the reader.
#ifndef CAPEXTCAP_CAPTURE_RECORDS_H
#define CAPEXTCAP_CAPTURE_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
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

// pcapng: a section header naming the application that wrote it, interface
// descriptions (numbered from 0 in the order written, each with nanosecond
// times, a name and a description), enhanced packet blocks and, per
// interface, statistics.
void AppendPcapngSectionHeader(Bytes& out, const std::string& userApplication);
void AppendPcapngInterface(Bytes& out, uint16_t linkType, uint32_t snapshotLength,
                           const std::string& name, const std::string& description);

// What an interface statistics block says, counted from the capture's start.
struct InterfaceStatistics {
    Timestamp started;    // isb_starttime: when the capture began
    Timestamp taken;      // the block's time and isb_endtime: when the counts were taken
    uint64_t received;    // isb_ifrecv: frames the interface handed over
    uint64_t dropped;     // isb_ifdrop: frames dropped before they were handed over
    uint64_t delivered;   // isb_usrdeliv: frames written on this interface
    std::string comment;  // empty: none
};
void AppendPcapngStatistics(Bytes& out, uint32_t interfaceId, const InterfaceStatistics& counts);

// An enhanced packet block around a packet that the caller appends between
// Begin and End.
size_t BeginPcapngPacket(Bytes& out, uint32_t interfaceId, const Timestamp& time);
void EndPcapngPacket(Bytes& out, size_t begin);

}  // namespace capextcap

#endif
