// SPDX-License-Identifier: BSD-3-Clause
#include "netcfg/win32/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace capbridge {
namespace {

// wsprintfA never writes more than this, terminator included.
constexpr std::size_t kWsprintfLimit = 1024;

}  // namespace

std::optional<std::string> NarrowFromWide(const wchar_t* wide) {
    if (!wide) return std::nullopt;
    char converted[kWsprintfLimit + 1] = {};
    wsprintfA(converted, "%S", wide);
    // In a multi-byte code page the conversion can outgrow the wide length;
    // it is cut, never written past the buffer that length allows.
    const std::size_t room = std::wcslen(wide);
    return std::string(converted, std::min(std::strlen(converted), room));
}

std::wstring WideFromNarrow(const char* narrow) {
    if (!narrow || !*narrow) return std::wstring();
    const int length = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

}  // namespace capbridge
