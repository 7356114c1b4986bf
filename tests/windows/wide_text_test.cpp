// SPDX-License-Identifier: BSD-3-Clause
// Conversion of the network configuration's wide texts, through the real
// wsprintfA of the platform.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "netcfg/win32/wide_text.h"

namespace {

using capbridge::NarrowFromWide;

TEST(WideText, AsciiTextsComeThroughWhole) {
    EXPECT_EQ(NarrowFromWide(L"ms_tcpip6"), std::string("ms_tcpip6"));
    EXPECT_EQ(NarrowFromWide(L"ms_tcpip->USB\\VID_1FC9&PID_0101\\5&2A8C1D4&0&2"),
              std::string("ms_tcpip->USB\\VID_1FC9&PID_0101\\5&2A8C1D4&0&2"));
    EXPECT_EQ(NarrowFromWide(L""), std::string());
    EXPECT_FALSE(NarrowFromWide(nullptr).has_value());
    EXPECT_EQ(capbridge::WideFromNarrow("DisableALL"), L"DisableALL");
}

// wsprintfA writes at most 1024 bytes, so a longer text keeps its first 1023.
TEST(WideText, LongTextsStopWhereWsprintfStops) {
    const std::wstring wide(3000, L'x');
    const auto narrow = NarrowFromWide(wide.c_str());
    ASSERT_TRUE(narrow.has_value());
    EXPECT_EQ(*narrow, std::string(1023, 'x'));
}

// Characters outside ASCII go through the ANSI code page as wsprintfA takes
// them, and the result never outgrows the wide text's length.
TEST(WideText, OtherCharactersFollowTheAnsiCodePage) {
    const std::wstring wide = L"caf\u00e9 \u4e2d\u6587 ok";
    const auto narrow = NarrowFromWide(wide.c_str());
    ASSERT_TRUE(narrow.has_value());
    EXPECT_LE(narrow->size(), wide.size());
    EXPECT_EQ(narrow->substr(0, 3), "caf");
    EXPECT_EQ(narrow->substr(narrow->size() - 3), " ok");

    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    if (info.MaxCharSize == 1) {
        char expected[64] = {};
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, expected, sizeof(expected), nullptr,
                            nullptr);
        EXPECT_EQ(*narrow, std::string(expected)) << "ANSI code page " << GetACP();
    }
}

}  // namespace
