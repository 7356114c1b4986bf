// SPDX-License-Identifier: BSD-3-Clause
// Strict parsing of numeric command-line values: the whole text must be a
// number in range, so "10x", "-1" for a count, or "" are refused, not guessed.
#ifndef EXAMPLES_NUMBER_ARGUMENTS_H
#define EXAMPLES_NUMBER_ARGUMENTS_H

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace examples {

inline std::optional<uint64_t> ParseCount(const std::string& text, uint64_t max = UINT64_MAX) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
    return static_cast<uint64_t>(value);
}

inline std::optional<double> ParseNonNegative(const std::string& text) {
    if (text.empty() || !(text[0] == '.' || (text[0] >= '0' && text[0] <= '9'))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

}  // namespace examples

#endif
