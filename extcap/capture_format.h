// SPDX-License-Identifier: BSD-3-Clause
// How the board's frames become the capture stream: `ethernet` passes each
// frame on as the board sent it; `radio` writes the radio frame behind the
// adapter header in the standard link type of its radio.
#ifndef CAPEXTCAP_CAPTURE_FORMAT_H
#define CAPEXTCAP_CAPTURE_FORMAT_H

#include <memory>
#include <string>

#include "capture_records.h"

namespace capextcap {

// What the link counted over the whole capture, for the stream's end.
struct LinkCounts {
    Timestamp started;
    Timestamp ended;
    uint64_t received = 0;  // frames taken from the link
    uint64_t dropped = 0;   // frames the kernel or the interface dropped before that
};

class CaptureFormat {
public:
    virtual ~CaptureFormat() = default;
    // The stream's beginning, written before any frame.
    virtual void AppendStart(Bytes& out) = 0;
    // capturedLength bytes of a frame of wireLength bytes.
    virtual void AppendFrame(const Timestamp& time, const uint8_t* frame, size_t capturedLength,
                             size_t wireLength, Bytes& out) = 0;
    // The stream's end, once the capture stops with its reader still there.
    virtual void AppendEnd(const LinkCounts& /*counts*/, Bytes& /*out*/) {}
    // The frames that were not written and why; empty when every frame was.
    virtual std::string LeftOut() const { return {}; }
};

// How the radio format names what it writes.
struct RadioNames {
    std::string interfaceName;  // every interface's if_name: the extcap interface
    std::string board;          // the board as the interface list shows it
    std::string application;    // shb_userappl
};

// nanoseconds: the live link's timestamps are nanoseconds.
std::unique_ptr<CaptureFormat> MakeEthernetFormat(bool nanoseconds);
// The BLE pseudo-header as the given Wireshark release reads it.
std::unique_ptr<CaptureFormat> MakeRadioFormat(int wiresharkMajor, int wiresharkMinor,
                                               const RadioNames& names);

}  // namespace capextcap

#endif
