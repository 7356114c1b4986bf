// SPDX-License-Identifier: BSD-3-Clause
// What Wireshark learns from the plug-in before the first frame: the loader's
// entry points, the protocol, its fourteen fields and its value texts.
#include <dlfcn.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "oaihdr_fixture.h"
#include "oaihdr_registration_expected.h"

namespace oaihdrtest {
namespace {

using OaihdrRegistration = TsharkTest;

// The fixture's tests ask tshark for one of its -G reports and check the plug-in's part of it,
// mostly by exact comparison of the lines that LinesContaining keeps in report order. The two
// OaihdrPluginExports tests use no fixture and look at the shared object itself, so they are not
// skipped when tshark is missing. ShownHere supplies the pieces of expected text that depend on
// the tested Wireshark.
std::vector<std::string> LinesContaining(const std::string& text, const std::string& needle)
{
    std::vector<std::string> result;
    for (const auto& line : SplitLines(text))
        if (line.find(needle) != std::string::npos)
            result.push_back(line);
    return result;
}

TEST(OaihdrPluginExports, ExactlyTheLoaderEntryPoints)
{
    const std::string nm = OAIHDR_NM;
    if (nm.empty())
        GTEST_SKIP() << "nm is not installed";
    const ProcessResult result = RunProgram({nm, "-D", "--defined-only", PluginFile()}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::set<std::string> names;
    for (const auto& line : SplitLines(result.out)) {
        // nm prints an address, a type letter and then the name, so the text after the last blank
        // is the symbol. The set makes the comparison independent of nm's order.
        const auto blank = line.rfind(' ');
        if (blank != std::string::npos)
            names.insert(line.substr(blank + 1));
    }
    std::set<std::string> expected = {"plugin_register", "plugin_version", "plugin_want_major", "plugin_want_minor"};
    if (!ShownHere(Shown::kDescribeExport).empty())
        expected.insert(ShownHere(Shown::kDescribeExport));
    EXPECT_EQ(names, expected);
}

TEST(OaihdrPluginExports, WantsTheReleaseItIsBuiltAgainst)
{
    // Loads this build's plug-in rather than PluginFile(), because its numbers are compared with a
    // release fixed at compile time. RTLD_NOW resolves the undefined functions at once, so a
    // missing one fails here and not later.
    void* plugin = dlopen(OAIHDR_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    // dlsym gives the symbol's own address, so the cast to text holds only while plugin_version is
    // a char array; a pointer variable would need one more dereference.
    const auto* version = static_cast<const char*>(dlsym(plugin, "plugin_version"));
    const auto* major = static_cast<const int*>(dlsym(plugin, "plugin_want_major"));
    const auto* minor = static_cast<const int*>(dlsym(plugin, "plugin_want_minor"));
    ASSERT_TRUE(version && major && minor);
    EXPECT_STREQ(version, "0.0.1");
    EXPECT_EQ(std::to_string(*major) + "." + std::to_string(*minor), OAIHDR_WIRESHARK_RELEASE);
    EXPECT_NE(dlsym(plugin, "plugin_register"), nullptr);
    // Closed last, since the version text and both numbers lie inside the loaded object.
    dlclose(plugin);
}

TEST_F(OaihdrRegistration, TsharkLoadsThePluginFromThePersonalFolder)
{
    const ProcessResult result = OaihdrOnly().Tshark({"-G", "plugins"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(LinesContaining(result.out, "oaihdr"),
              std::vector<std::string>{"oaihdr.so       \t0.0.1\tdissector\t" + OaihdrOnly().pluginDir() +
                                       "/oaihdr.so"});
    // No "btle_ex" in this home: loading and hand-off set-up still go quietly.
    EXPECT_EQ(result.err, "");
}

TEST_F(OaihdrRegistration, ProtocolNames)
{
    const ProcessResult result = OaihdrOnly().Tshark({"-G", "protocols"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(LinesContaining(result.out, "oaihdr"),
              std::vector<std::string>{"Orvanta Adapter Information\tOAI\toaihdr" +
                                       ShownHere(Shown::kProtocolColumnsAfterName)});
}

TEST_F(OaihdrRegistration, FieldTable)
{
    const ProcessResult result = OaihdrOnly().Tshark({"-G", "fields"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> expected = {"P\tOrvanta Adapter Information\toaihdr"};
    expected.insert(expected.end(), ExpectedFieldLines().begin(), ExpectedFieldLines().end());
    // The needle has no dot after the name, so it also keeps the P line, which ends in the bare
    // protocol name.
    EXPECT_EQ(LinesContaining(result.out, "\toaihdr"), expected);
}

TEST_F(OaihdrRegistration, ValueTables)
{
    const ProcessResult result = OaihdrOnly().Tshark({"-G", "values"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(LinesContaining(result.out, "\toaihdr."), ExpectedValueLines());
}

TEST_F(OaihdrRegistration, BleFallbackPreference)
{
    const ProcessResult result = OaihdrOnly().Tshark({"-G", "defaultprefs"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The lines are searched for as one piece, so they have to follow each other directly. TRUE is
    // the default value, which is why a test that wants BLE frames shown as data must switch the
    // preference off.
    const std::string entry =
        "# Decode BLE frames with Wireshark's BLE dissector when no btle_ex dissector is "
        "registered\n# " +
        ShownHere(Shown::kBoolPreferenceHint) + "\n#oaihdr.ble_fallback: TRUE\n";
    EXPECT_NE(result.out.find(entry), std::string::npos)
        << ::testing::PrintToString(LinesContaining(result.out, "oaihdr"));
}

TEST_F(OaihdrRegistration, ProbeHomeLoadsBothPlugins)
{
    const ProcessResult result = WithBtleProbe().Tshark({"-G", "plugins"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(LinesContaining(result.out, WithBtleProbe().pluginDir()).size(), 2u) << result.out;
}

}  // namespace
}  // namespace oaihdrtest
