// SPDX-License-Identifier: BSD-3-Clause
// capbridge-extcap's listing on Windows, under Wine over a tap of a namespace
// that in_namespace.sh makes (the wpcap.dll test double describes it as a
// board): the board is shown by its adapter's connection name, which Windows
// keeps in the registry, while its interface value stays the device's and
// maps back to it.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>

#include "extcap_process.h"

namespace {

using wintest::RunExtcap;

constexpr const char* kNetworkConnections =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";

struct Listed {
    std::string value;
    std::string display;
};

// The one board of the listing.
Listed ListedBoard() {
    const auto listed = RunExtcap("--extcap-interfaces --extcap-version=4.0");
    EXPECT_EQ(listed.exitCode, 0u) << listed.out;
    std::smatch match;
    const std::regex line("interface \\{value=([^}]*)\\}\\{display=([^}]*)\\}");
    if (!std::regex_search(listed.out, match, line)) {
        ADD_FAILURE() << "no board listed: " << listed.out;
        return {};
    }
    return {match[1], match[2]};
}

// The connection key of an adapter, made by the test and removed with it.
class ConnectionKey {
public:
    ConnectionKey(const std::string& guid, const std::wstring& name)
        : adapter_(std::string(kNetworkConnections) + guid) {
        HKEY key = nullptr;
        ok_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, (adapter_ + "\\Connection").c_str(), 0, nullptr,
                              0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS &&
              RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                             static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))) ==
                  ERROR_SUCCESS;
        if (key) RegCloseKey(key);
    }
    ~ConnectionKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, adapter_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string adapter_;
    bool ok_ = false;
};

TEST(ExtcapNamesOnWindows, TheBoardShowsByItsConnectionNameUnderAValueOfItsOwn) {
    ASSERT_TRUE(SetEnvironmentVariableA("PCAP_DECORATOR", "qavboard0= QAV RNDIS PORT \n"));
    const Listed before = ListedBoard();
    // \Device\NPF_{GUID}, each byte of "\_{}" escaped; braces cannot stand in
    // a sentence's display either.
    std::smatch guid;
    ASSERT_TRUE(std::regex_match(before.value, guid,
                                 std::regex("capbridge-_5CDevice_5CNPF_5F_7B([0-9A-Fa-f-]+)_7D")))
        << before.value;
    EXPECT_EQ(before.display, "Orvanta sniffer board (\\Device\\NPF__" + guid[1].str() + "_)");

    // "Sniffer board 2" with an 'é' (UTF-8 for Wireshark).
    ConnectionKey connection("{" + guid[1].str() + "}", L"Sniffer board \u00e9 2");
    ASSERT_TRUE(connection.ok());
    const Listed named = ListedBoard();
    EXPECT_EQ(named.value, before.value);
    EXPECT_EQ(named.display, "Orvanta sniffer board (Sniffer board \xC3\xA9 2)");
    const auto dlts = RunExtcap("--extcap-interface " + named.value + " --extcap-dlts");
    EXPECT_EQ(dlts.exitCode, 0u) << dlts.out;
    EXPECT_EQ(dlts.out.rfind("dlt {number=1}", 0), 0u) << dlts.out;
}

}  // namespace
