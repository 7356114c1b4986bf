// SPDX-License-Identifier: BSD-3-Clause
#include "checksums.h"

#include <array>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#  include <immintrin.h>
#endif

namespace capbridge {
namespace {

constexpr uint16_t kReflectedPolynomial = 0x8408;

// Slicing by eight: table k gives the register contribution of a byte that is
// followed by k more bytes of the same step.
using FcsTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr FcsTables MakeFcsTables() {
    FcsTables tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = static_cast<uint16_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kReflectedPolynomial)
                            : static_cast<uint16_t>(crc >> 1);
        tables[0][byte] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const uint16_t previous = tables[k - 1][byte];
            tables[k][byte] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    return tables;
}

constexpr FcsTables kFcsTables = MakeFcsTables();

}  // namespace

uint16_t Fcs802154Table(const uint8_t* bytes, size_t count, uint16_t crc) {
    if (!bytes) return crc;
    const auto& t = kFcsTables;
    for (; count >= 8; bytes += 8, count -= 8) {
        const uint16_t low = static_cast<uint16_t>(crc ^ (bytes[0] | (bytes[1] << 8)));
        crc = static_cast<uint16_t>(t[7][low & 0xFF] ^ t[6][low >> 8] ^ t[5][bytes[2]] ^
                                    t[4][bytes[3]] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^
                                    t[1][bytes[6]] ^ t[0][bytes[7]]);
    }
    for (; count > 0; ++bytes, --count)
        crc = static_cast<uint16_t>((crc >> 8) ^ kFcsTables[0][(crc ^ *bytes) & 0xFF]);
    return crc;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
namespace {

// x^n mod P for the unreflected polynomial x^16 + x^12 + x^5 + 1.
constexpr uint64_t PowerOfXModP(unsigned n) {
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x11021;
    }
    return r;
}

// A polynomial of degree below 64 as a reflected 64-bit lane: degree d in bit 63 - d.
constexpr uint64_t Reflected64(uint64_t polynomial) {
    uint64_t lane = 0;
    for (unsigned d = 0; d < 64; ++d)
        if (polynomial >> d & 1) lane |= uint64_t{1} << (63 - d);
    return lane;
}

// Sixteen bytes loaded little-endian hold their polynomial reflected: the
// first bit sent, the highest degree, in bit 0. Folding a block A*x^64 + B
// over the next 128 bits multiplies A by x^192 and B by x^128 mod P; a
// carry-less product of reflected lanes comes out one degree low, so the
// constants are x^191 and x^127 mod P.
constexpr uint64_t kFoldHigh = Reflected64(PowerOfXModP(191));
constexpr uint64_t kFoldLow = Reflected64(PowerOfXModP(127));

// floor(x^80 / P) without its x^64 term, by long division.
constexpr uint64_t BarrettQuotientLow() {
    uint32_t remainder = 0;
    uint64_t quotient = 0;
    for (int degree = 80; degree >= 0; --degree) {
        remainder = remainder << 1 | (degree == 80 ? 1u : 0u);
        if (remainder & 0x10000) {
            remainder ^= 0x11021;
            if (degree < 64) quotient |= uint64_t{1} << degree;
        }
    }
    return quotient;
}

// The last 128 bits A*x^64 + B become the FCS (A*x^64 + B)*x^16 mod P: first
// A*(x^80 mod P) + B*x^16, of degree 79 at most, then a Barrett reduction.
constexpr uint64_t kFinishHigh = Reflected64(PowerOfXModP(80));
constexpr uint64_t kFinishLow = Reflected64(uint64_t{1} << 16);
constexpr uint64_t kBarrettQuotient = Reflected64(BarrettQuotientLow());
constexpr uint64_t kPolynomialLow = Reflected64(0x1021);  // P without its x^16 term

// Byte k of the shuffle for a head of r bytes is kShiftIn[r + k]: zero (0x80)
// for the first 16 - r bytes, then the head's bytes.
alignas(16) constexpr uint8_t kShiftIn[32] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15};

__attribute__((target("pclmul,ssse3"))) uint16_t FoldedFcs(const uint8_t* bytes, size_t count) {
    const __m128i constants =
        _mm_set_epi64x(static_cast<long long>(kFoldLow), static_cast<long long>(kFoldHigh));
    // Zero bytes in front leave a CRC that starts at 0 as it is: a count that
    // is no multiple of 16 starts with a block of its first bytes behind
    // zeros, and every byte is folded.
    const size_t head = count % 16 ? count % 16 : 16;
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i state =
        _mm_shuffle_epi8(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShiftIn + head)));
    for (size_t done = head; done < count; done += 16) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done));
        state = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(state, constants, 0x00),
                                            _mm_clmulepi64_si128(state, constants, 0x11)),
                              next);
    }
    // The 128 bits left are congruent to the whole message: their CRC is its.
    // In these lanes a product's degree d sits in bit 126 - d of the 128.
    const __m128i finish =
        _mm_set_epi64x(static_cast<long long>(kFinishLow), static_cast<long long>(kFinishHigh));
    const __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(state, finish, 0x00),
                                    _mm_clmulepi64_si128(state, finish, 0x11));
    // x div x^16 as a reflected lane: bits 47 to 110 of x.
    const __m128i high =
        _mm_or_si128(_mm_srli_epi64(x, 47), _mm_srli_si128(_mm_slli_epi64(x, 17), 8));
    const __m128i reduce = _mm_set_epi64x(static_cast<long long>(kPolynomialLow),
                                          static_cast<long long>(kBarrettQuotient));
    // The quotient floor(x / P): high + (high * (floor(x^80 / P) - x^64)) div x^64.
    const __m128i quotient =
        _mm_xor_si128(high, _mm_slli_epi64(_mm_clmulepi64_si128(high, reduce, 0x00), 1));
    // The remainder: x + quotient * P, its degrees 0 to 15 in bits 111 to 126.
    const __m128i remainder = _mm_xor_si128(x, _mm_clmulepi64_si128(quotient, reduce, 0x10));
    return static_cast<uint16_t>(
        _mm_cvtsi128_si32(_mm_srli_epi64(_mm_srli_si128(remainder, 8), 47)));
}

}  // namespace

bool CarrylessFcsAvailable() {
    static const bool available =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return available;
}

uint16_t Fcs802154Carryless(const uint8_t* bytes, size_t count) {
    // The first load takes 16 bytes.
    if (!bytes || count < 16) return Fcs802154Table(bytes, count);
    return FoldedFcs(bytes, count);
}
#else
bool CarrylessFcsAvailable() { return false; }
uint16_t Fcs802154Carryless(const uint8_t* bytes, size_t count) {
    return Fcs802154Table(bytes, count);
}
#endif

uint16_t Fcs802154(const uint8_t* bytes, size_t count) {
    return CarrylessFcsAvailable() ? Fcs802154Carryless(bytes, count)
                                   : Fcs802154Table(bytes, count);
}

uint64_t AddOnesComplementWords(const uint8_t* bytes, size_t count, uint64_t sum) {
    if (!bytes) return sum;
    // A 64-bit sum cannot overflow for any buffer that fits in memory, so the
    // folding can wait until the end.
    for (; count >= 2; bytes += 2, count -= 2) sum += static_cast<uint64_t>(bytes[0] << 8 | bytes[1]);
    if (count) sum += static_cast<uint64_t>(bytes[0]) << 8;
    return sum;
}

uint16_t FinishInternetChecksum(uint64_t sum) {
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint16_t InternetChecksum(const uint8_t* bytes, size_t count) {
    return FinishInternetChecksum(AddOnesComplementWords(bytes, count));
}

}  // namespace capbridge
