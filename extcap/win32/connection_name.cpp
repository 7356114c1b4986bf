// SPDX-License-Identifier: BSD-3-Clause
#include "board_discovery.h"

#include <windows.h>

#include <vector>

namespace capextcap {
namespace {

// Where Windows keeps each network adapter's connection, by the adapter's GUID.
constexpr const wchar_t* kNetworkConnections =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";

// Byte by byte, not a UTF-8 decoding, which is enough for a GUID in ASCII. The step through
// unsigned char stops sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
std::wstring Widened(const std::string& text) {
    std::wstring wide;
    for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // Without a buffer the call just measures. The explicit input length leaves the terminator out
    // of the count.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            length, nullptr, nullptr);
    return out;
}

}  // namespace

std::optional<std::string> ConnectionName(const std::string& device) {
    // \Device\NPF_{GUID}: the GUID with its braces is the key's name.
    const size_t open = device.find('{');
    // With no '{', open is npos and this search finds nothing either; substr runs only after both
    // are checked.
    const size_t close = device.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    const std::wstring key =
        kNetworkConnections + Widened(device.substr(open, close - open + 1)) + L"\\Connection";
    DWORD bytes = 0;
    // Asks for the size alone, in bytes.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Name", RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return std::nullopt;
    // 18 bytes make 9 characters plus a spare zero. bytes keeps the first call's size, so a name
    // that grew in between fails the second call and gives none.
    std::vector<wchar_t> name(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Name", RRF_RT_REG_SZ, nullptr, name.data(),
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    const std::string text = Utf8(name.data());
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace capextcap
