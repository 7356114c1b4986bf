// SPDX-License-Identifier: BSD-3-Clause
// The plug-in's version resource, as compiled by windres, read back with the
// Windows version API from a DLL that carries only it and from each release's
// oaihdr.dll (plugins\<release>\epan\ beside the program).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Keeps the last separator, so a relative path can be appended directly: "C:\t\a.exe" gives
// "C:\t\".
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder;
}

#ifndef OAIHDR_WINDOWS_RELEASES
#  define OAIHDR_WINDOWS_RELEASES ""  // a 32-bit build: the plug-in is 64-bit only
#endif

// Relative to the program's folder.
std::vector<std::string> DllsWithTheResource() {
    std::vector<std::string> dlls = {"oaihdr_version_probe.dll"};
    // The macro holds release names separated by whitespace: "a b" adds plugins\a\epan\oaihdr.dll
    // and plugins\b\epan\oaihdr.dll.
    std::istringstream releases(OAIHDR_WINDOWS_RELEASES);
    for (std::string release; releases >> release;)
        dlls.push_back("plugins\\" + release + "\\epan\\oaihdr.dll");
    return dlls;
}

// Loads the version block of one DLL, named by the test parameter, before each test.
// VerQueryValueA hands out pointers into block_, so the block must stay unchanged while a test
// uses them.
class OaihdrVersionResource : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::string path = ProgramFolder() + GetParam();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        // A fatal failure here makes GoogleTest skip the test body, so no query runs on an empty
        // block.
        ASSERT_GT(size, 0u) << path << " has no version resource (" << GetLastError() << ")";
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block_.data()));
    }

    // Looks a name up in the string table that table_ selects. A missing entry comes back as
    // "<missing>", so the caller's comparison fails with a readable value.
    std::string Text(const std::string& name) {
        char* value = nullptr;
        UINT length = 0;
        const std::string query = "\\StringFileInfo\\" + table_ + "\\" + name;
        if (!VerQueryValueA(block_.data(), query.c_str(), reinterpret_cast<void**>(&value),
                            &length) ||
            !value)
            return "<missing>";
        return std::string(value);
    }

    std::vector<char> block_;
    // Language 0x0409 (US English) followed by code page 0x04b0 (1200, Unicode), in hex. The
    // string table test compares it with the translation entry.
    std::string table_ = "040904b0";
};

TEST_P(OaihdrVersionResource, FixedInfoGivesFileVersion0010AndProductVersion3250) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query "\" returns the fixed, language-independent part of the block.
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two version parts, the first in its high word: 0x00030002 and 0x00050000
    // together read 3.2.5.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000000u);     // 0.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);     // .1.0
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00030002u);  // 3.2
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00050000u);  // .5.0
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // The mask tells which flag bits are valid, so bits outside it are ignored.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release flags";
}

TEST_P(OaihdrVersionResource, StringTableAgreesWithTheFixedInfo) {
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // The entry may list several translations; the first one is compared.
    ASSERT_GE(length, sizeof(Translation));
    // Eight hex digits and the terminator. The digits are lower case, as in table_, because the
    // comparison is case-sensitive.
    char table[9];
    std::snprintf(table, sizeof(table), "%04x%04x", translation->language, translation->codePage);
    EXPECT_EQ(std::string(table), table_);

    EXPECT_EQ(Text("FileVersion"), "0.0.1.0");
    EXPECT_EQ(Text("ProductVersion"), "3.2.5.0");
    EXPECT_EQ(Text("ProductName"), "Wireshark");
    EXPECT_EQ(Text("InternalName"), "oaihdr");
    EXPECT_EQ(Text("OriginalFilename"), "oaihdr.dll");
    EXPECT_EQ(Text("FileDescription"), "Orvanta Adapter Information dissector");
}

// Runs both tests once for each DLL in the list, so a failure shows which DLL carries the wrong
// resource.
INSTANTIATE_TEST_SUITE_P(ProbeAndPlugins, OaihdrVersionResource,
                         ::testing::ValuesIn(DllsWithTheResource()));

}  // namespace
