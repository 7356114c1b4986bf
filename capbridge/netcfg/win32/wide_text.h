// SPDX-License-Identifier: BSD-3-Clause
// Wide texts from the network configuration, made narrow.
#ifndef CAPBRIDGE_NETCFG_WIN32_WIDE_TEXT_H
#define CAPBRIDGE_NETCFG_WIN32_WIDE_TEXT_H

#include <optional>
#include <string>

namespace capbridge {

// The text as wsprintfA with "%S" converts it (system ANSI code page, at
// most 1023 characters), cut to what a buffer of the wide text's length plus
// one can hold. None for a null text.
std::optional<std::string> NarrowFromWide(const wchar_t* wide);

// The narrow text in the system ANSI code page, as a wide text.
std::wstring WideFromNarrow(const char* narrow);

}  // namespace capbridge

#endif
