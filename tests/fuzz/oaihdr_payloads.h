// SPDX-License-Identifier: BSD-3-Clause
// Payloads of EtherType 0xFFF1 frames for throwing at the adapter-header
// dissector: well-formed ones of every layout, the same cut at every length,
// random bytes and mutations of well-formed ones. Deterministic per seed, so a
// failing frame can be made again from its seed and number.
#ifndef CAPBRIDGE_TESTS_FUZZ_OAIHDR_PAYLOADS_H
#define CAPBRIDGE_TESTS_FUZZ_OAIHDR_PAYLOADS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace oaihdrfuzz {

using Bytes = std::vector<uint8_t>;

// The three header values that choose the layout.
struct Layout {
    uint8_t frameKind;
    uint8_t idKind;            // BLE only
    uint8_t decryptionStatus;  // BLE only
};

// Frame kinds 0, 1, 3 and 255, and BLE with idKind 0, 1, 2, 255 crossed
// with decryption status 0, 1, 2, 255.
const std::vector<Layout>& NamedLayouts();

enum class Origin {
    Valid,      // a whole header and a well-formed radio frame
    Truncated,  // a valid payload cut short
    Random,     // random bytes
    Mutated,    // a valid payload with a few random edits
};

struct Payload {
    Bytes bytes;
    Origin origin;
};

// The longest cut-short payload made; every length from 0 up to it is made
// for every named layout.
constexpr std::size_t kLongestCut = 40;

class PayloadGenerator {
public:
    explicit PayloadGenerator(uint32_t seed);

    // First every named layout whole and cut at every length 0..kLongestCut,
    // then a mix of the four origins.
    Payload Next();

private:
    Payload Systematic();
    Payload Mixed();
    Bytes Mutate(Bytes bytes);

    std::mt19937 rng_;
    std::size_t index_ = 0;
};

std::vector<Payload> GeneratePayloads(std::size_t count, uint32_t seed);

// A well-formed payload of the layout with random header values. The radio
// frame is an IEEE 802.15.4 data frame with a correct FCS, or random bytes
// for BLE, and at least `minimumRadioLength` bytes long.
Bytes ValidPayload(const Layout& layout, std::mt19937& rng, std::size_t minimumRadioLength = 0);

// The header length that the payload's own bytes call for (frame kind,
// idKind, decryption status), or none when it is too short to tell.
std::optional<std::size_t> HeaderLength(const Bytes& payload);

// True when the payload ends before its header does.
bool HeaderCutShort(const Bytes& payload);

// The channel the dissector shows for the payload, or none when the frame
// ends before the dissector gets to it: byte 1 from 802.15.4 headers, byte 2
// from BLE ones, whose decryption status (byte 6) is read first.
std::optional<uint8_t> ShownChannel(const Bytes& payload);

}  // namespace oaihdrfuzz

#endif
