#include "checksums.h"

#include <array>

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

uint16_t Fcs802154(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0;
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
