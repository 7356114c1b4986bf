// SPDX-License-Identifier: BSD-3-Clause
// The capture-file writer through its three exports: a file created, a run
// of records with fuzzed lengths (negative ones and null frames too), times
// and bytes, writes to a null file, the file destroyed, and then the file read
// back byte by byte: the file header, and every record that had something to
// write as given (cut to the snapshot length, its own length kept), nothing
// else.
//
// Input: records until it runs out, each a selector byte and its values.
//   bits 0-1  0, 1: a frame of up to 65535 bytes, length from two bytes,
//             bytes from the input; 2: a negative length; 3: a null frame
//             with a length from the next byte
//   bit 2     the write goes to a null capture file
//   bit 3     (with bits 0-1 at 0) a frame longer than the snapshot length,
//             of one repeated byte; one per input
//   then 8 bytes of seconds and 4 of microseconds
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "capbridge.h"
#include "fuzz_input.h"

namespace {

using capbridgefuzz::ExactBuffer;
using capbridgefuzz::FuzzInput;
using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxRecords = 64;
constexpr uint32_t kSnapLength = 65536;

struct Record {
    uint32_t seconds;
    uint32_t microseconds;
    Bytes bytes;
};

// A folder of this process's own, removed when it ends.
const std::string& CapturePath()
{
    static const std::string path = [] {
        char dir[] = "/tmp/capbridge_fuzz_XXXXXX";
        FUZZ_CHECK(mkdtemp(dir) != nullptr);
        static const std::string folder = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return folder + "/fuzz.pcap";
    }();
    return path;
}

uint32_t Native32(const Bytes& file, size_t at)
{
    uint32_t value;
    std::memcpy(&value, file.data() + at, sizeof value);
    return value;
}

uint16_t Native16(const Bytes& file, size_t at)
{
    uint16_t value;
    std::memcpy(&value, file.data() + at, sizeof value);
    return value;
}

// In one piece: read byte by byte through the instrumented stream classes,
// a frame longer than the snapshot length costs milliseconds.
Bytes ReadFile(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    FUZZ_CHECK(in != nullptr);
    FUZZ_CHECK(std::fseek(in.get(), 0, SEEK_END) == 0);
    const long size = std::ftell(in.get());
    FUZZ_CHECK(size >= 0);
    std::rewind(in.get());
    Bytes bytes(static_cast<size_t>(size));
    FUZZ_CHECK(std::fread(bytes.data(), 1, bytes.size(), in.get()) == bytes.size());
    return bytes;
}

void CheckFile(const std::string& path, const std::vector<Record>& expected)
{
    const Bytes file = ReadFile(path);
    FUZZ_CHECK(file.size() >= 24);
    FUZZ_CHECK(Native32(file, 0) == 0xA1B2C3D4);  // microsecond timestamps, writer's byte order
    FUZZ_CHECK(Native16(file, 4) == 2 && Native16(file, 6) == 4);
    FUZZ_CHECK(Native32(file, 16) == kSnapLength);
    FUZZ_CHECK(Native32(file, 20) == 195);
    size_t at = 24;
    for (const auto& record : expected) {
        FUZZ_CHECK(file.size() - at >= 16);
        FUZZ_CHECK(Native32(file, at) == record.seconds);
        FUZZ_CHECK(Native32(file, at + 4) == record.microseconds);
        const size_t kept = std::min<size_t>(record.bytes.size(), kSnapLength);
        FUZZ_CHECK(Native32(file, at + 8) == kept);
        FUZZ_CHECK(Native32(file, at + 12) == record.bytes.size());
        at += 16;
        FUZZ_CHECK(file.size() - at >= kept);
        FUZZ_CHECK(std::equal(record.bytes.begin(), record.bytes.begin() + static_cast<std::ptrdiff_t>(kept),
                              file.begin() + static_cast<std::ptrdiff_t>(at)));
        at += kept;
    }
    FUZZ_CHECK(at == file.size());  // nothing written for the refused ones
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    CaptureFile* file = CreatePCAPCapture(CapturePath().c_str());
    FUZZ_CHECK(file != nullptr);
    std::vector<Record> expected;
    bool bigFrameWritten = false;
    for (size_t n = 0; n < kMaxRecords && input.remaining() > 0; ++n) {
        const uint8_t selector = input.Byte();
        const bool toNullFile = selector & 4;
        Bytes bytes;
        int32_t length = 0;
        bool written = true;
        switch (selector & 3) {
        case 2:
            length = input.Value<int32_t>() | INT32_MIN;
            written = false;
            break;
        case 3:
            length = input.Byte();
            written = length == 0;  // a frame of no bytes needs none
            break;
        default:
            if ((selector & 8) && !bigFrameWritten) {
                bigFrameWritten = true;
                bytes.assign(kSnapLength + input.Value<uint16_t>(), input.Byte());
            } else {
                bytes = input.Bytes(input.Value<uint16_t>());
            }
            length = static_cast<int32_t>(bytes.size());
            break;
        }
        const auto seconds = input.Value<int64_t>();
        const auto microseconds = input.Value<uint32_t>();
        const ExactBuffer exact(bytes);
        // A negative length comes with a real buffer: only the length is wrong.
        const uint8_t* frame = (selector & 3) == 3 ? nullptr : exact.data();
        FUZZ_CHECK(AddPacketToPCAP802_15_4Capture(toNullFile ? nullptr : file, frame, length, seconds,
                                                  microseconds) == 0);
        if (written && !toNullFile)
            expected.push_back({static_cast<uint32_t>(seconds), microseconds, bytes});
    }
    DestroyPCAPCapture(file);
    DestroyPCAPCapture(nullptr);
    CheckFile(CapturePath(), expected);
    return 0;
}
