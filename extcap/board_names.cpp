// SPDX-License-Identifier: BSD-3-Clause
#include "board_names.h"

namespace capextcap {
namespace {

constexpr char kEscape = '_';
constexpr const char* kHexDigits = "0123456789ABCDEF";

// Explicit ASCII ranges keep the result independent of the locale. '_' is not plain, so in an
// escaped text it can only begin an escape.
bool Plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// Upper case only: 'C' gives 12, while 'c' gives -1 and so makes DeviceOfValue refuse the value.
int HexValue(char c) {
    for (int i = 0; i < 16; ++i)
        if (kHexDigits[i] == c) return i;
    return -1;
}

std::string Escaped(const std::string& device) {
    std::string out;
    for (const char c : device) {
        // Where char is signed, a byte above 0x7F would be negative, and its shifted value would
        // index before the digit table.
        const auto byte = static_cast<unsigned char>(c);
        if (Plain(byte)) {
            out += c;
        } else {
            // A backslash, 0x5C, becomes "_5C".
            out += kEscape;
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        }
    }
    return out;
}

}  // namespace

std::string InterfaceValue(const std::string& device) { return kInterfacePrefix + Escaped(device); }

std::optional<std::string> DeviceOfValue(const std::string& value) {
    const std::string prefix = kInterfacePrefix;
    if (value.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string device;
    for (size_t i = prefix.size(); i < value.size(); ++i) {
        if (value[i] != kEscape) {
            device += value[i];
            continue;
        }
        // An escape cut short by the end of the text counts as a bad digit.
        const int high = i + 1 < value.size() ? HexValue(value[i + 1]) : -1;
        const int low = i + 2 < value.size() ? HexValue(value[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        // "_41" decodes to 'A' here, but is refused after the loop because 'A' encodes as itself.
        device += static_cast<char>(high << 4 | low);
        i += 2;
    }
    // Only the one spelling that the listing gives counts; no device name
    // holds a NUL byte.
    if (device.empty() || device.find('\0') != std::string::npos || InterfaceValue(device) != value)
        return std::nullopt;
    return device;
}

std::string FieldText(const std::string& text) {
    std::string out = text;
    // Bytes from 0x80 up stay, so UTF-8 names survive.
    for (char& c : out)
        if (c == '{' || c == '}' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return out;
}

std::string BoardDisplay(const std::string& shownName) {
    return "Orvanta sniffer board (" + FieldText(shownName) + ")";
}

}  // namespace capextcap
