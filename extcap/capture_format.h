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

class CaptureFormat {
public:
    virtual ~CaptureFormat() = default;
    // The stream's beginning, written before any frame.
    virtual void AppendStart(Bytes& out) const = 0;
    // capturedLength bytes of a frame of wireLength bytes.
    virtual void AppendFrame(const Timestamp& time, const uint8_t* frame, size_t capturedLength,
                             size_t wireLength, Bytes& out) = 0;
    // What the end-of-capture report says about frames left out; empty when none were.
    virtual std::string Report() const { return {}; }
};

// nanoseconds: the live link's timestamps are nanoseconds.
std::unique_ptr<CaptureFormat> MakeEthernetFormat(bool nanoseconds);
// The BLE pseudo-header as the given Wireshark release reads it.
std::unique_ptr<CaptureFormat> MakeRadioFormat(int wiresharkMajor, int wiresharkMinor);

}  // namespace capextcap

#endif
