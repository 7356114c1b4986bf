// SPDX-License-Identifier: BSD-3-Clause
// capbridge-extcap's radio format over any frame a board's link might carry:
// never a crash, and what it writes is whole pcapng blocks (or nothing, with
// the frame counted as left out).
#include "capture_format.h"
#include "fuzz_input.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the release the BLE record is written for.
    capbridgefuzz::FuzzInput input(data, size);
    const bool wireshark32 = input.Byte() & 1;
    const uint8_t* frame = data + (size - input.remaining());
    const size_t length = input.remaining();

    auto format = capextcap::MakeRadioFormat(3, wireshark32 ? 2 : 4);
    capextcap::Bytes out;
    capextcap::Timestamp time{1700000000, 123456789, true};
    format->AppendFrame(time, frame, length, length, out);
    if (out.empty()) {
        FUZZ_CHECK(!format->Report().empty());
        return 0;
    }
    FUZZ_CHECK(out.size() >= 32 && out.size() % 4 == 0);
    FUZZ_CHECK(Le32(out.data()) == 6);
    FUZZ_CHECK(Le32(out.data() + 4) == out.size());
    FUZZ_CHECK(Le32(out.data() + out.size() - 4) == out.size());
    const uint32_t captured = Le32(out.data() + 20);
    FUZZ_CHECK(28 + captured + 4 <= out.size() && out.size() - (28 + captured + 4) < 4);
    FUZZ_CHECK(format->Report().empty());
    return 0;
}
