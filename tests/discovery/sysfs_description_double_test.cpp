// SPDX-License-Identifier: BSD-3-Clause
// The descriptions read from sysfs, on a laid-out tree shaped like a board's
// USB RNDIS port (a test double: this machine has no USB bus).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "sysfs_description.h"
#include "usb_sysfs_tree_double.h"

namespace {

using capbridge::SysfsDescription;
using capbridge::SysfsText;

constexpr const char* kRndis = " QAV RNDIS PORT ";
constexpr const char* kTap = "TAP-Windows Adapter V9";

std::optional<std::string> Describe(const char* name) {
    SysfsText text;
    text.fill('x');
    if (!SysfsDescription(name, text)) {
        EXPECT_EQ(text[0], '\0') << "a failed read leaves no text behind";
        return std::nullopt;
    }
    return std::string(text.data());
}

class SysfsTreeDouble : public ::testing::Test {
protected:
    void SetUp() override { previous_ = capbridge::SetSysfsRoot(tree_.root().c_str()); }
    void TearDown() override { capbridge::SetSysfsRoot(previous_); }

    UsbSysfsTreeDouble tree_;
    const char* previous_ = nullptr;
};

TEST_F(SysfsTreeDouble, AliasElseUsbInterfaceStringWithoutTheNewlineSysfsAdds) {
    const std::string longest(capbridge::kSysfsTextLimit, 'a');
    const std::string tooLong(capbridge::kSysfsTextLimit + 1, 'a');
    struct Case {
        const char* device;
        std::optional<std::string> interfaceString, alias, expected;
    } cases[] = {
        // The kernel shows an empty ifalias when no alias is set.
        {"usb0", std::string(kRndis) + "\n", "", kRndis},
        {"usb1", std::string(kRndis) + "\n", std::nullopt, kRndis},
        {"usb2", std::string(kRndis) + "\n", std::string(kTap) + "\n", kTap},
        {"usb3", std::nullopt, std::string(kRndis) + "\n", kRndis},
        {"usb4", std::nullopt, "", std::nullopt},
        {"usb5", "\n", "\n", std::nullopt},
        {"usb6", "", std::nullopt, std::nullopt},
        // Only one newline is sysfs's; blanks are the text's own.
        {"usb7", "  QAV RNDIS PORT \n\n", std::nullopt, "  QAV RNDIS PORT \n"},
        {"usb8", kRndis, std::nullopt, kRndis},
        {"usb9", longest + "\n", std::nullopt, longest},
        {"usb10", longest, std::nullopt, longest},
        {"usb11", tooLong + "\n", std::nullopt, std::nullopt},
        {"usb12", std::string(4096, 'b'), std::nullopt, std::nullopt},
        // An alias that cannot be taken leaves the interface string to decide.
        {"usb13", std::string(kRndis) + "\n", tooLong + "\n", kRndis},
        {"usb14", std::string("TAP-Windows\0Adapter V9\n", 23), std::nullopt, std::nullopt},
    };
    int port = 1;
    for (const Case& c : cases) tree_.AddUsbNetDevice(c.device, port++, c.interfaceString, c.alias);
    for (const Case& c : cases) EXPECT_EQ(Describe(c.device), c.expected) << c.device;
}

TEST_F(SysfsTreeDouble, OnlyAUsbInterfaceGivesItsInterfaceString) {
    tree_.AddPciNetDevice("eth0", std::string(kRndis) + "\n");
    tree_.AddVirtualNetDevice("tap0", std::nullopt);
    tree_.AddVirtualNetDevice("tap1", std::string(kTap) + "\n");
    EXPECT_EQ(Describe("eth0"), std::nullopt);
    EXPECT_EQ(Describe("tap0"), std::nullopt);
    EXPECT_EQ(Describe("tap1"), kTap);
}

TEST_F(SysfsTreeDouble, NamesThatCouldLeaveTheDeviceFolderAndOddFilesGiveNothing) {
    tree_.AddUsbNetDevice("usb0", 1, std::string(kRndis) + "\n", std::nullopt);
    // Texts a path escape would reach if names were trusted.
    std::ofstream(tree_.root() + "/class/ifalias") << kRndis << "\n";
    std::ofstream(tree_.root() + "/class/net/ifalias") << kRndis << "\n";
    for (const char* name : {"../usb0", "usb0/..", "usb0/../usb0", "..", ".", "", "/usb0", "a/b",
                             "no-such-device", "usb0 "})
        EXPECT_EQ(Describe(name), std::nullopt) << '"' << name << '"';
    EXPECT_EQ(Describe(nullptr), std::nullopt);
    const std::string longName(5000, 'n');
    EXPECT_EQ(Describe(longName.c_str()), std::nullopt);

    // An ifalias that is a folder or a FIFO: nothing read, and nothing waits on it.
    tree_.AddVirtualNetDevice("oddfolder", std::nullopt);
    tree_.AddVirtualNetDevice("oddfifo", std::nullopt);
    std::filesystem::create_directory(tree_.NetDeviceFolder("oddfolder") + "/ifalias");
    ASSERT_EQ(mkfifo((tree_.NetDeviceFolder("oddfifo") + "/ifalias").c_str(), 0600), 0);
    EXPECT_EQ(Describe("oddfolder"), std::nullopt);
    EXPECT_EQ(Describe("oddfifo"), std::nullopt);
}

TEST(SysfsRoot, AMissingTreeGivesNothing) {
    const char* previous = capbridge::SetSysfsRoot("/nonexistent/sysfs");
    EXPECT_EQ(Describe("usb0"), std::nullopt);
    EXPECT_EQ(Describe("lo"), std::nullopt);
    capbridge::SetSysfsRoot(previous);
}

}  // namespace
