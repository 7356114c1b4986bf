// SPDX-License-Identifier: BSD-3-Clause
// The Windows build of the plug-in as Wireshark's loader meets it: loaded with
// LoadLibrary beside a test double of libwireshark.dll (Wine has no
// Wireshark), registered in Wireshark's two phases, and handed one frame of
// each layout. The real dissection is proven by real tshark on Linux from the
// same sources; this shows the DLL does the same calls.
// Usage: oaihdr_plugin_wine_test RELEASE [without-btle_ex] [gtest options]
// loads plugins\RELEASE\epan\oaihdr.dll beside the program (RELEASE e.g. 3.2).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_header.h"
#include "btle_rf.h"
#include "libwireshark_double.h"
#include "oaihdr_registration_expected.h"

namespace {

std::string g_pluginPath;
int g_wantMajor = -1;
int g_wantMinor = -1;
bool g_withBtleEx = true;  // whether another plug-in registers "btle_ex"

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Lines Report(const char* what) {
    Lines lines;
    std::istringstream text(wsdouble_report(what));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Loads and registers the plug-in once for the whole program, as Wireshark
// does at start-up; the registration's calls are kept for the tests.
class OaihdrPluginDll : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryA(g_pluginPath.c_str());
        if (!module_) return;
        // Wireshark's own; "btle_ex" comes from a plug-in of someone else's.
        wsdouble_provide_dissector("wpan");
        wsdouble_provide_dissector("btle_rf");
        if (g_withBtleEx) wsdouble_provide_dissector("btle_ex");
        const auto plugin_register =
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "plugin_register"));
        if (!plugin_register) return;
        plugin_register();
        loaderCalls_ = Report("calls");
        wsdouble_clear_calls();
        wsdouble_register_plugins();
        registrationCalls_ = Report("calls");
    }

    void SetUp() override {
        ASSERT_NE(module_, nullptr) << g_pluginPath << " does not load (" << GetLastError() << ")";
        wsdouble_clear_calls();
    }

    // The calls of one dissection; where in it the per-frame memory is
    // taken does not matter, so allocations are kept apart.
    Lines Dissect(const Bytes& payload, bool withTree = true, int* result = nullptr,
                  Lines* allocations = nullptr) {
        const int r = wsdouble_dissect("ethertype", 0xFFF1, payload.data(),
                                       static_cast<int>(payload.size()), withTree);
        if (result) *result = r;
        Lines calls;
        for (const auto& line : Report("calls"))
            (line.rfind("wmem_alloc", 0) == 0 && allocations ? *allocations : calls)
                .push_back(line);
        return calls;
    }

    static HMODULE module_;
    static Lines loaderCalls_;
    static Lines registrationCalls_;
};

HMODULE OaihdrPluginDll::module_ = nullptr;
Lines OaihdrPluginDll::loaderCalls_;
Lines OaihdrPluginDll::registrationCalls_;

TEST_F(OaihdrPluginDll, ExportsWhatTheLoaderLooksUp) {
    const auto* version = reinterpret_cast<const char*>(GetProcAddress(module_, "plugin_version"));
    const auto* major = reinterpret_cast<const int*>(GetProcAddress(module_, "plugin_want_major"));
    const auto* minor = reinterpret_cast<const int*>(GetProcAddress(module_, "plugin_want_minor"));
    ASSERT_TRUE(version && major && minor);
    EXPECT_STREQ(version, "0.0.1");
    EXPECT_EQ(*major, g_wantMajor);
    EXPECT_EQ(*minor, g_wantMinor);
    // From 4.4 on the loader asks the plug-in what it is: a dissector.
    const auto describe = reinterpret_cast<uint32_t (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module_, "plugin_describe")));
    ASSERT_EQ(describe != nullptr, g_wantMajor * 100 + g_wantMinor >= 404);
    if (describe) {
        EXPECT_EQ(describe(), 1u);  // WS_PLUGIN_DESC_DISSECTOR
    }
}

TEST_F(OaihdrPluginDll, RegistersInTwoPhases) {
    // plugin_register only hands over its two routines.
    EXPECT_EQ(loaderCalls_, Lines{"proto_register_plugin"});
    EXPECT_EQ(wsdouble_plugin_count(), 1);
    // The claim of the EtherType comes before the look-ups.
    const Lines expected = {
        "proto_register_protocol \"Orvanta Adapter Information\" \"OAI\" \"oaihdr\"",
        "proto_register_field_array oaihdr 14",
        "proto_register_subtree_array 1",
        "prefs_register_protocol oaihdr",
        "prefs_register_bool_preference \"ble_fallback\" TRUE",
        "create_dissector_handle oaihdr",
        "dissector_add_uint \"ethertype\" 0xfff1 oaihdr",
        "find_dissector \"wpan\" found",
        std::string("find_dissector \"btle_ex\" ") + (g_withBtleEx ? "found" : "none"),
        "find_dissector \"btle_rf\" found",
    };
    EXPECT_EQ(registrationCalls_, expected);
    EXPECT_EQ(Report("protocols"), Lines{"Orvanta Adapter Information\tOAI\toaihdr"});
}

TEST_F(OaihdrPluginDll, FieldTableAndValueTables) {
    EXPECT_EQ(Report("fields"), oaihdrtest::ExpectedFieldLines());
    EXPECT_EQ(Report("values"), oaihdrtest::ExpectedValueLines());
}

const Bytes kTime = {0x0C, 0x1E, 0x2D, 0x40, 0xE2, 0x01, 0x00, 0x00};
const Bytes kRadio = {0x41, 0x88, 0x50, 0xCD, 0xAB};

std::string Item(const std::string& field, int at, int length, const std::string& in = "oaihdr") {
    return "proto_tree_add_item " + field + " in " + in + " at " + std::to_string(at) + " length " +
           std::to_string(length) + " encoding 0";
}

const Lines kColumns = {"col_set_str COL_PROTOCOL \"Frame Information\"", "col_clear COL_INFO"};

Lines HeaderTree(int protocolLength) {
    return {Item("oaihdr", 1, protocolLength, "tree"), "proto_item_add_subtree oaihdr subtree#0"};
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Handed(const char* call, const char* to, int at, size_t length,
                   const std::string& data = "") {
    return std::string(call) + " " + to + " at " + std::to_string(at) + " length " +
           std::to_string(length) + data;
}

struct LayoutCase {
    const char* label;
    Bytes payload;
    Lines header;  // the items, after the columns
    int radioAt;
    const char* context;  // the BleContext handed to btle_ex; nullptr for 802.15.4
};

Lines BleItems(int protocolLength, const Lines& rest) {
    return HeaderTree(protocolLength) +
           Lines{Item("oaihdr.side", 1, 1),       Item("oaihdr.channel", 2, 1),
                 Item("oaihdr.rssi", 3, 1),       Item("oaihdr.counter", 4, 1),
                 Item("oaihdr.crc_status", 5, 1), Item("oaihdr.decryption_status", 6, 1)} +
           rest;
}

// BleContext: channel, side, idKind, 0, idParameter (little-endian, the
// host's order), auxByte, decryption and CRC status, 0.
const LayoutCase kLayouts[] = {
    {"802.15.4", Bytes{0x00, 0x0B, 0xFF} + kTime + kRadio,
     HeaderTree(10) + Lines{Item("oaihdr.channel", 1, 1), Item("oaihdr.lqi", 2, 1),
                            Item("oaihdr.snftime", 3, 8),
                            "proto_item_append_text oaihdr.snftime \" Time: 12:30:45.123456\""},
     11, nullptr},
    {"802.15.4 with mode and band",
     Bytes{0x01, 0x0B, 0xFD, 0x0D, 0xFF} + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF} +
         kRadio,
     HeaderTree(10) +
         Lines{Item("oaihdr.channel", 1, 1), Item("oaihdr.mode", 2, 1), Item("oaihdr.band", 3, 1),
               Item("oaihdr.lqi", 4, 1), Item("oaihdr.snftime", 5, 8),
               "proto_item_append_text oaihdr.snftime \" Time: 255:255:255.1099511627775\""},
     13, nullptr},
    {"BLE, connection ID, unencrypted",
     {0x02, 0x01, 0x25, 0xC4, 0x07, 0x01, 0x00, 0x00, 0xAA, 0x56, 0x34, 0x12, 0x99, 0x03, 0xB0},
     BleItems(6, {Item("oaihdr.connection_id", 8, 1), Item("oaihdr.ble_phy", 13, 1)}),
     14,
     "25 01 00 00 56 34 12 00 99 00 01 00"},
    {"BLE, periodic ID",
     {0x02, 0x02, 0x26, 0xC4, 0x08, 0x00, 0x00, 0x01, 0xAB, 0xFF, 0xEE, 0xDD, 0x98, 0x00},
     BleItems(6, {Item("oaihdr.periodic_id", 8, 1), Item("oaihdr.ble_phy", 13, 1)}),
     14,
     "26 02 01 00 ff ee dd 00 98 00 00 00"},
    {"BLE, no ID, decrypted: MIC",
     {0x02, 0x00, 0x29, 0xC4, 0x0B, 0x01, 0x01, 0x02, 0x95, 0x03, 0xDE, 0xAD, 0xBE, 0xEF, 0xB4,
      0x42},
     BleItems(10, {Item("oaihdr.ble_phy", 9, 1), Item("oaihdr.encrypted_mic", 10, 4)}),
     14,
     "29 00 02 00 00 00 00 00 95 01 01 00"},
    {"BLE, connection ID and MIC",
     {0x02, 0x01, 0x2A, 0xC4, 0x0C, 0x01, 0x01, 0x00, 0xAC, 0x01, 0x00, 0x80, 0x94, 0x00, 0x01,
      0x02, 0x03, 0x04, 0xB5},
     BleItems(10, {Item("oaihdr.connection_id", 8, 1), Item("oaihdr.ble_phy", 13, 1),
                   Item("oaihdr.encrypted_mic", 14, 4)}),
     18,
     "2a 01 00 00 01 00 80 00 94 01 01 00"},
};

oaiformat::BtleRfFlavour ThisRelease() {
    return oaiformat::BtleRfFlavourFor(g_wantMajor, g_wantMinor);
}

// The link-type-256 record of a BLE payload in the form a release's btle_rf
// reads, made by the format library the plug-in builds it with.
Bytes BtleRfRecord(const Bytes& payload, oaiformat::BtleRfFlavour flavour) {
    const auto header = oaiformat::ParseAdapterHeader(payload.data(), payload.size());
    const uint8_t* radio = payload.data() + header->radioOffset;
    const size_t radioLength = payload.size() - header->radioOffset;
    Bytes record(oaiformat::BtleRfPacketLength(header->ble, radioLength, flavour));
    oaiformat::WriteBtleRfPacket(header->ble, radio, radioLength, flavour, record.data());
    return record;
}

// A buffer of its own, as the double records it.
std::string NewData(const Bytes& bytes) {
    std::string text = "new data length " + std::to_string(bytes.size()) + " bytes";
    for (const uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        text += hex;
    }
    return text;
}

// Where the radio frame goes, and the per-frame memory taken for it: a
// BleContext for btle_ex, else a btle_rf record in a buffer of its own.
Lines HandOff(const LayoutCase& c, Lines* allocations) {
    const size_t length = c.payload.size() - c.radioAt;
    if (!c.context) return {Handed("call_dissector", "wpan", c.radioAt, length)};
    if (g_withBtleEx) {
        *allocations = {"wmem_alloc0 packet scope 12"};
        return {Handed("call_dissector_with_data", "btle_ex", c.radioAt, length,
                       std::string(" data ") + c.context)};
    }
    const Bytes record = BtleRfRecord(c.payload, ThisRelease());
    *allocations = {"wmem_alloc packet scope " + std::to_string(record.size())};
    return {"add_new_data_source \"BLE RF\" " + NewData(record),
            "call_dissector btle_rf " + NewData(record)};
}

TEST_F(OaihdrPluginDll, EachLayoutDissectsToItsItemsAndHandOff) {
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.label);
        wsdouble_clear_calls();
        int result = 0;
        Lines allocations, expectedAllocations;
        EXPECT_EQ(Dissect(c.payload, true, &result, &allocations),
                  kColumns + c.header + HandOff(c, &expectedAllocations));
        EXPECT_EQ(allocations, expectedAllocations);
        // The whole payload's captured length, header included.
        EXPECT_EQ(result, static_cast<int>(c.payload.size()));
    }
}

// 3.2's btle_rf knows no PHY bits and no coding indicator, so the plug-in
// built for it must not write them; the connection-ID frame is on the coded
// PHY, where the two forms differ.
TEST_F(OaihdrPluginDll, TheBtleRfRecordIsInTheFormOfTheWantedRelease) {
    if (g_withBtleEx) GTEST_SKIP() << "btle_rf is called only without a btle_ex";
    const Bytes& payload = kLayouts[2].payload;
    const auto other = ThisRelease() == oaiformat::BtleRfFlavour::kWireshark32
                           ? oaiformat::BtleRfFlavour::kWireshark34AndLater
                           : oaiformat::BtleRfFlavour::kWireshark32;
    ASSERT_NE(BtleRfRecord(payload, ThisRelease()), BtleRfRecord(payload, other));
    const Lines calls = Dissect(payload);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              "call_dissector btle_rf " + NewData(BtleRfRecord(payload, ThisRelease())));
}

TEST_F(OaihdrPluginDll, WithoutATreeOnlyTheColumnsAndTheHandOff) {
    const Lines expected = kColumns + Lines{Handed("call_dissector", "wpan", 11, kRadio.size())};
    EXPECT_EQ(Dissect(kLayouts[0].payload, false), expected);
}

TEST_F(OaihdrPluginDll, ACutShortHeaderIsNeverHandedOn) {
    // Ends inside the connection ID's 24-bit value.
    const Bytes cut(kLayouts[2].payload.begin(), kLayouts[2].payload.begin() + 11);
    int result = 0;
    Lines allocations;
    const Lines expected =
        kColumns + BleItems(6, {Item("oaihdr.connection_id", 8, 1)}) + Lines{"bounds exception"};
    EXPECT_EQ(Dissect(cut, true, &result, &allocations), expected);
    EXPECT_EQ(result, -2);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool withoutBtleEx = argc == 3 && std::string(argv[2]) == "without-btle_ex";
    if ((argc != 2 && !withoutBtleEx) ||
        std::sscanf(argv[1], "%d.%d", &g_wantMajor, &g_wantMinor) != 2) {
        std::fprintf(stderr, "usage: %s RELEASE (major.minor) [without-btle_ex]\n", argv[0]);
        return 2;
    }
    g_withBtleEx = !withoutBtleEx;
    wsdouble_act_as_release(g_wantMajor, g_wantMinor);
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    g_pluginPath = program;
    g_pluginPath.erase(g_pluginPath.find_last_of("\\/") + 1);
    g_pluginPath += std::string("plugins\\") + argv[1] + "\\epan\\oaihdr.dll";
    return RUN_ALL_TESTS();
}
