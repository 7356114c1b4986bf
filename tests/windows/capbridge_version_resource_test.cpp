// SPDX-License-Identifier: BSD-3-Clause
// capbridge.dll carries the project's release in its version resource, as
// the Windows file properties and installers read it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "capbridge_version.h"

namespace {

// Reads the version resource of the capbridge.dll that stands in the test program's own folder and
// compares it with the macros of capbridge_version.h. The fixed numeric record is checked first,
// then two strings of the 040904b0 table.
TEST(CapbridgeVersionResource, FileAndProductVersionAreTheProjectsRelease) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dll(path);
    // With no separator in the path, npos + 1 is 0, so the whole text goes and the bare DLL name
    // is left.
    dll.erase(dll.find_last_of("\\/") + 1);
    dll += "capbridge.dll";

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
    ASSERT_GT(size, 0u) << dll << " has no version resource";
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, block.data()));

    // VerQueryValueA points into block, so block must outlive fixed and text.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    const WORD expected[] = {CAPBRIDGE_VERSION_RESOURCE};
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(expected[0]) << 16 | expected[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(expected[2]) << 16 | expected[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, CAPBRIDGE_VERSION_RESOURCE_TEXT);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\OriginalFilename",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, "capbridge.dll");
}

}  // namespace
