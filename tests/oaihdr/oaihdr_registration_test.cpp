// What Wireshark learns from the plug-in before the first frame: the loader's
// entry points, the protocol, its fourteen fields and its value texts.
#include <dlfcn.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "oaihdr_fixture.h"

namespace oaihdrtest {
namespace {

using OaihdrRegistration = TsharkTest;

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
    const ProcessResult result = RunProgram({nm, "-D", "--defined-only", OAIHDR_PLUGIN}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::set<std::string> names;
    for (const auto& line : SplitLines(result.out)) {
        const auto blank = line.rfind(' ');
        if (blank != std::string::npos)
            names.insert(line.substr(blank + 1));
    }
    EXPECT_EQ(names, (std::set<std::string>{"plugin_register", "plugin_version", "plugin_want_major",
                                            "plugin_want_minor"}));
}

TEST(OaihdrPluginExports, WantsTheReleaseItIsBuiltAgainst)
{
    void* plugin = dlopen(OAIHDR_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    const auto* version = static_cast<const char*>(dlsym(plugin, "plugin_version"));
    const auto* major = static_cast<const int*>(dlsym(plugin, "plugin_want_major"));
    const auto* minor = static_cast<const int*>(dlsym(plugin, "plugin_want_minor"));
    ASSERT_TRUE(version && major && minor);
    EXPECT_STREQ(version, "0.0.1");
    EXPECT_EQ(std::to_string(*major) + "." + std::to_string(*minor), OAIHDR_WIRESHARK_RELEASE);
    EXPECT_NE(dlsym(plugin, "plugin_register"), nullptr);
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
              std::vector<std::string>{"Orvanta Adapter Information\tOAI\toaihdr"});
}

TEST_F(OaihdrRegistration, FieldTable)
{
    const ProcessResult result = OaihdrOnly().Tshark({"-G", "fields"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Columns: kind, name, filter name, type, protocol, display base, bitmask, description.
    const std::vector<std::string> expected = {
        "P\tOrvanta Adapter Information\toaihdr",
        "F\tChannel\toaihdr.channel\tFT_UINT8\toaihdr\tBASE_DEC\t0x0\tChannel Value",
        "F\tLQI\toaihdr.lqi\tFT_UINT8\toaihdr\tBASE_DEC\t0x0\tLink Quality Indicator",
        "F\tSniffer Time\toaihdr.snftime\tFT_EUI64\toaihdr\t\t0x0\tTime received from sniffer",
        "F\tMode\toaihdr.mode\tFT_UINT8\toaihdr\tBASE_DEC\t0x0\tMode",
        "F\tBand\toaihdr.band\tFT_UINT8\toaihdr\tBASE_DEC\t0x0\tBand",
        "F\tRSSI\toaihdr.rssi\tFT_INT8\toaihdr\tBASE_DEC\t0x0\tRSSI",
        "F\tPacket Counter\toaihdr.counter\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tPacket Counter",
        "F\tSide\toaihdr.side\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tSide",
        "F\tConnection ID\toaihdr.connection_id\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tConnection ID",
        "F\tPHY\toaihdr.ble_phy\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tPHY",
        "F\tPeriodic ID\toaihdr.periodic_id\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tPeriodic ID",
        "F\tCRC Status\toaihdr.crc_status\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tCRC Status",
        "F\tSecurity Status\toaihdr.decryption_status\tFT_UINT8\toaihdr\tBASE_HEX\t0x0\tFrame Decryption Status",
        "F\tEncrypted MIC:\toaihdr.encrypted_mic\tFT_UINT32\toaihdr\tBASE_HEX\t0x0\tEncrypted MIC:",
    };
    EXPECT_EQ(LinesContaining(result.out, "\toaihdr"), expected);
}

TEST_F(OaihdrRegistration, ValueTables)
{
    const ProcessResult result = OaihdrOnly().Tshark({"-G", "values"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> expected = {
        "V\toaihdr.mode\t0\tMR-FSK operating mode 1",
        "V\toaihdr.mode\t1\tMR-FSK operating mode 2",
        "V\toaihdr.mode\t2\tMR-FSK operating mode 3",
        "V\toaihdr.mode\t3\tMR-FSK operating mode 4",
        "V\toaihdr.mode\t4\tARIB Mode 1",
        "V\toaihdr.mode\t5\tARIB Mode 2",
        "V\toaihdr.mode\t6\tARIB Mode 3",
        "V\toaihdr.mode\t253\tO-QPSK",
        "V\toaihdr.mode\t254\tUnknonwnO-QPSK",
        "V\toaihdr.band\t2\t470 510MHz",
        "V\toaihdr.band\t3\t779 787MHz",
        "V\toaihdr.band\t4\t863 870MHz",
        "V\toaihdr.band\t7\t902 928MHz",
        "V\toaihdr.band\t9\t920 928MHz",
        "V\toaihdr.band\t13\t2.4GHz",
        "V\toaihdr.band\t254\tUnknown",
        "V\toaihdr.side\t0x0\tUnknown",
        "V\toaihdr.side\t0x1\tSide 1",
        "V\toaihdr.side\t0x2\tSide 2",
        "V\toaihdr.side\t0x3\tMaster",
        "V\toaihdr.side\t0x4\tSlave",
        "V\toaihdr.ble_phy\t0x0\t1MBPS",
        "V\toaihdr.ble_phy\t0x1\t2MBPS",
        "V\toaihdr.ble_phy\t0x2\t125kbps",
        "V\toaihdr.ble_phy\t0x3\t500kbps ",
        "V\toaihdr.crc_status\t0x0\tCRC failed",
        "V\toaihdr.crc_status\t0x1\tCRC OK",
        "V\toaihdr.decryption_status\t0x0\tUnencrypted",
        "V\toaihdr.decryption_status\t0x1\tDecrypted successfully",
        "V\toaihdr.decryption_status\t0x2\tUnable to decrypt",
    };
    EXPECT_EQ(LinesContaining(result.out, "\toaihdr."), expected);
}

TEST_F(OaihdrRegistration, BleFallbackPreference)
{
    const ProcessResult result = OaihdrOnly().Tshark({"-G", "defaultprefs"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string entry = "# Decode BLE frames with Wireshark's BLE dissector when no btle_ex dissector is "
                              "registered\n# TRUE or FALSE (case-insensitive)\n#oaihdr.ble_fallback: TRUE\n";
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
