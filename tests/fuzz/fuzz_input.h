// SPDX-License-Identifier: BSD-3-Clause
// What the harnesses share: taking values off the front of a fuzzer's input,
// and a check that ends the run as a crash, so that libFuzzer keeps the input.
#ifndef CAPBRIDGE_TESTS_FUZZ_FUZZ_INPUT_H
#define CAPBRIDGE_TESTS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace capbridgefuzz {

#define FUZZ_CHECK(condition)                                                                 \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

// Values run out gracefully: past the end every value is 0.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t remaining() const { return size_ - used_; }

    uint8_t Byte() { return remaining() ? data_[used_++] : 0; }

    template <typename T>
    T Value()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = Byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    std::vector<uint8_t> Bytes(size_t count)
    {
        if (count > remaining())
            count = remaining();
        std::vector<uint8_t> bytes(data_ + used_, data_ + used_ + count);
        used_ += count;
        return bytes;
    }

    std::vector<uint8_t> Rest() { return Bytes(remaining()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// The caller's bytes in a heap block of exactly their size, so that the
// address sanitizer sees a read even one byte past them. Empty gives a
// block of no bytes (glibc's and the sanitizer's malloc(0) are not null).
class ExactBuffer {
public:
    explicit ExactBuffer(const std::vector<uint8_t>& bytes)
        : size_(bytes.size()), data_(static_cast<uint8_t*>(std::malloc(bytes.size())))
    {
        FUZZ_CHECK(data_ != nullptr || bytes.empty());
        if (!bytes.empty())
            std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~ExactBuffer() { std::free(data_); }
    ExactBuffer(const ExactBuffer&) = delete;
    ExactBuffer& operator=(const ExactBuffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    uint8_t* data_;
};

}  // namespace capbridgefuzz

#endif
