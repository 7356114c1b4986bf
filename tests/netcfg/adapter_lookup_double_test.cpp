// SPDX-License-Identifier: BSD-3-Clause
// The adapter lookup against an in-memory registry double: there is no
// Windows registry here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcfg/adapter_lookup.h"
#include "registry_store_double.h"

namespace {

using capbridge::DeviceInstanceId;
using capbridge::GetCurrentControlSet;
using capbridge::GetDeviceInstanceId;
using netcfgtest::Bytes;
using netcfgtest::Dword;
using netcfgtest::RegistryStoreDouble;
using netcfgtest::RegistryValue;
using netcfgtest::Sz;
using netcfgtest::SzUnterminated;
using netcfgtest::Typed;
using Outcome = DeviceInstanceId::Outcome;

// Checks how the lookup turns a network adapter's GUID into its device instance ID, with the
// registry replaced by RegistryStoreDouble. The lookup tests fill the double with a Select key
// that gives the current control set and with adapter subkeys under that set's class key, then run
// GetDeviceInstanceId and compare its outcome or text. Tables of cases cover value order, matching
// and control set numbers; other tests set failure flags on single keys. Many of them also check
// that no key handle is left open.
constexpr const char* kSelect = "SYSTEM\\Select";
constexpr const char* kClassTail = "\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
const std::string kClass001 = std::string("SYSTEM\\ControlSet001") + kClassTail;
constexpr const char* kGuid = "{8E5F2B1C-0A3D-4C6E-9B7F-1A2B3C4D5E6F}";
constexpr const char* kOtherGuid = "{00000000-1111-2222-3333-444444444444}";
constexpr const char* kDevice = "USB\\VID_1CBE&PID_0104\\0001";
constexpr const char* kOtherDevice = "PCI\\VEN_8086&DEV_1533\\0002";

struct SubkeyCase {
    std::string name;
    std::vector<RegistryValue> values;
};

// An empty text is expected both when nothing is found and when the found ID is itself empty;
// outcome tells the two apart. guid may be null.
struct LookupCase {
    const char* title;
    std::vector<SubkeyCase> subkeys;  // of the class key of ControlSet001
    const char* guid;
    Outcome outcome;
    std::string text;
};

// GoogleTest finds this through the argument's namespace and prints the title in place of the
// struct's raw bytes when a case fails.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.title; }

class DeviceInstanceIdLookupDouble : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DeviceInstanceIdLookupDouble, FindsTheIdOfTheSubkeyWhoseGuidMatches) {
    const LookupCase& c = GetParam();
    RegistryStoreDouble registry;
    registry.AddKey(kSelect).values = {Dword("Current", 1)};
    // Added even when the case has no subkeys, so NoSubkeys meets an empty class key and not a
    // missing one.
    registry.AddKey(kClass001);
    for (const auto& subkey : c.subkeys)
        registry.AddKey(kClass001 + "\\" + subkey.name).values = subkey.values;

    const DeviceInstanceId id = GetDeviceInstanceId(registry, c.guid);

    EXPECT_EQ(id.outcome, c.outcome);
    EXPECT_EQ(id.text, c.text);
    // Null stands for no match, unlike the missing control set, for which ControlSetDouble expects
    // an empty string.
    if (c.outcome == Outcome::kNotFound) {
        EXPECT_EQ(id.Text(), nullptr);
    }
    EXPECT_EQ(registry.OpenHandles(), 0u) << "every opened key is closed";
    EXPECT_EQ(registry.BadCalls(), 0);
}

LookupCase Found(const char* title, std::vector<SubkeyCase> subkeys, std::string text) {
    return {title, std::move(subkeys), kGuid, Outcome::kFound, std::move(text)};
}

LookupCase Nothing(const char* title, std::vector<SubkeyCase> subkeys, const char* guid = kGuid) {
    return {title, std::move(subkeys), guid, Outcome::kNotFound, ""};
}

// These cases fix the search rules. Value names count by prefix and case, so NetCfgInstanceId_1 is
// taken and netcfginstanceid is not, while GUIDs must be equal as a whole. An ID read before the
// GUID is held until the GUID decides. A string GUID that differs ends the subkey; one of another
// type is passed over. A later match replaces an earlier one: in LaterOfTwoMatchingSubkeysWins,
// 0000 gives kOtherDevice, 0002 replaces it with kDevice, and the mismatch in 0003 leaves that
// alone.
const std::vector<LookupCase> kLookupCases = {
    Found("IdBeforeGuid",
          {{"0000", {Sz("DeviceInstanceID", kDevice), Sz("NetCfgInstanceId", kGuid)}}}, kDevice),
    Found("IdAfterGuid",
          {{"0000", {Sz("NetCfgInstanceId", kGuid), Sz("DeviceInstanceID", kDevice)}}}, kDevice),
    Found("OtherValuesAround",
          {{"0000", {Sz("DriverDesc", "QAV RNDIS"), Dword("Characteristics", 0x84),
                     Sz("NetCfgInstanceId", kGuid), Sz("ComponentId", "usb\\class_e0"),
                     Sz("DeviceInstanceID", kDevice), Sz("MatchingDeviceId", "x")}}},
          kDevice),
    Nothing("MismatchAfterIdYieldsNothing",
            {{"0000", {Sz("DeviceInstanceID", kDevice), Sz("NetCfgInstanceId", kOtherGuid)}}}),
    Nothing("MismatchEndsTheSubkey",
            {{"0000", {Sz("NetCfgInstanceId", kOtherGuid), Sz("NetCfgInstanceIdAgain", kGuid),
                       Sz("DeviceInstanceID", kDevice)}}}),
    Nothing("MatchWithoutIdYieldsNothing", {{"0000", {Sz("NetCfgInstanceId", kGuid)}}}),
    Found("MatchWithoutIdGoesOnToTheNextSubkey",
          {{"0000", {Sz("NetCfgInstanceId", kGuid)}},
           {"0001", {Sz("NetCfgInstanceId", kGuid), Sz("DeviceInstanceID", kOtherDevice)}}},
          kOtherDevice),
    Nothing("IdOfAnotherSubkeyIsNotCarriedOver",
            {{"0000", {Sz("DeviceInstanceID", kOtherDevice)}},
             {"0001", {Sz("NetCfgInstanceId", kGuid)}}}),
    Nothing("GuidComparedCaseSensitively",
            {{"0000", {Sz("NetCfgInstanceId", kGuid), Sz("DeviceInstanceID", kDevice)}}},
            "{8e5f2b1c-0a3d-4c6e-9b7f-1a2b3c4d5e6f}"),
    Nothing("GuidComparedWhole",
            {{"0000", {Sz("NetCfgInstanceId", kGuid), Sz("DeviceInstanceID", kDevice)}}},
            "{8E5F2B1C-0A3D-4C6E-9B7F-1A2B3C4D5E6F}x"),
    Found("NamesThatBeginWithTheTwoNamesCount",
          {{"0000", {Sz("DeviceInstanceIDExtra", kDevice), Sz("NetCfgInstanceId_1", kGuid)}}},
          kDevice),
    Nothing("NamesAreComparedCaseSensitively",
            {{"0000", {Sz("netcfginstanceid", kGuid), Sz("DeviceInstanceId", kDevice)}}}),
    Nothing("ShorterNamesDoNotCount",
            {{"0000", {Sz("NetCfgInstanceI", kGuid), Sz("DeviceInstanceI", kDevice)}}}),
    Nothing("NonStringGuidIsIgnored",
            {{"0000", {Typed("NetCfgInstanceId", capbridge::kRegExpandSz, kGuid),
                       Sz("DeviceInstanceID", kDevice)}}}),
    Found("NonStringMismatchDoesNotEndTheSubkey",
          {{"0000", {Bytes("NetCfgInstanceId", {1, 2, 3}), Sz("NetCfgInstanceId", kGuid),
                     Sz("DeviceInstanceID", kDevice)}}},
          kDevice),
    Nothing("NonStringIdIsIgnored",
            {{"0000", {Sz("NetCfgInstanceId", kGuid),
                       Typed("DeviceInstanceID", capbridge::kRegMultiSz, kDevice)}}}),
    Found("LaterPendingIdReplacesEarlier",
          {{"0000", {Sz("DeviceInstanceID", kOtherDevice), Sz("DeviceInstanceID2", kDevice),
                     Sz("NetCfgInstanceId", kGuid)}}},
          kDevice),
    Found("LaterOfTwoMatchingSubkeysWins",
          {{"0000", {Sz("NetCfgInstanceId", kGuid), Sz("DeviceInstanceID", kOtherDevice)}},
           {"0001", {Sz("NetCfgInstanceId", kOtherGuid), Sz("DeviceInstanceID", "unrelated")}},
           {"0002", {Sz("DeviceInstanceID", kDevice), Sz("NetCfgInstanceId", kGuid)}},
           {"0003", {Sz("DeviceInstanceID", "late"), Sz("NetCfgInstanceId", kOtherGuid)}}},
          kDevice),
    Found("FoundIdMayBeEmpty",
          {{"0000", {Sz("NetCfgInstanceId", kGuid), Sz("DeviceInstanceID", "")}}}, ""),
    // A shorter text read after a longer one must not pick up the longer one's tail.
    Found("UnterminatedTextsAfterLongerOnes",
          {{"0000", {Sz("Description", std::string(120, 'x')),
                     SzUnterminated("NetCfgInstanceId", kGuid), Sz("Filler", std::string(90, 'y')),
                     SzUnterminated("DeviceInstanceID", kDevice)}}},
          kDevice),
    Nothing("NoSubkeys", {}),
    Nothing("NoGuidText",
            {{"0000", {Sz("NetCfgInstanceId", kGuid), Sz("DeviceInstanceID", kDevice)}}}, nullptr),
};

// The titles become test names, so each must be unique in the list and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Subkeys, DeviceInstanceIdLookupDouble, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.title); });

// Registry with one matching adapter subkey "0001" between two others.
class BrokenSubkeyDouble : public ::testing::Test {
protected:
    void SetUp() override {
        registry_.AddKey(kSelect).values = {Dword("Current", 1)};
        // All three subkeys match, and the ID of each is its own name, so the result tells which
        // subkey supplied it. The later match wins, so with nothing broken it would be 0002.
        for (const char* name : {"0000", "0001", "0002"})
            registry_.AddKey(kClass001 + "\\" + name).values = {Sz("NetCfgInstanceId", kGuid),
                                                              Sz("DeviceInstanceID", name)};
    }
    RegistryStoreDouble registry_;
};

// The failures add up: each step breaks the subkey that would otherwise win, so the answer falls
// back from 0002 to 0001, then to 0000, then to nothing. The order of the steps decides the
// expected answers.
TEST_F(BrokenSubkeyDouble, UnreadableSubkeysArePassedOver) {
    registry_.Key(kClass001 + "\\0002").failNameRead = true;
    EXPECT_EQ(GetDeviceInstanceId(registry_, kGuid).text, "0001");
    registry_.Key(kClass001 + "\\0001").failOpen = true;
    EXPECT_EQ(GetDeviceInstanceId(registry_, kGuid).text, "0000");
    registry_.Key(kClass001 + "\\0000").failQuery = true;
    EXPECT_EQ(GetDeviceInstanceId(registry_, kGuid).outcome, Outcome::kNotFound);
    EXPECT_EQ(registry_.OpenHandles(), 0u);
}

TEST_F(BrokenSubkeyDouble, FailedValueReadEndsTheSubkey) {
    // Positions count from 0, so this is the DeviceInstanceID value. The GUID before it has
    // matched, but without the ID the subkey yields nothing and 0001 wins.
    registry_.Key(kClass001 + "\\0002").failValueReadAt = 1;
    EXPECT_EQ(GetDeviceInstanceId(registry_, kGuid).text, "0001");
}

// The control set is known here, so the answer is null and not the empty string. Both ways of
// failing, at the query and at the open, must leave no handle behind.
TEST_F(BrokenSubkeyDouble, ClassKeyThatCannotBeReadGivesNull) {
    registry_.Key(kClass001).failQuery = true;
    EXPECT_EQ(GetDeviceInstanceId(registry_, kGuid).Text(), nullptr);
    registry_.Key(kClass001).failOpen = true;
    EXPECT_EQ(GetDeviceInstanceId(registry_, kGuid).Text(), nullptr);
    EXPECT_EQ(registry_.OpenHandles(), 0u);
    EXPECT_EQ(registry_.BadCalls(), 0);
}

TEST(DeviceInstanceIdLookupDoubleNoGuid, TouchesNoKey) {
    RegistryStoreDouble registry;
    registry.AddKey(kSelect).values = {Dword("Current", 1)};
    // NoGuidText already covers the null result; the point here is that a missing GUID is noticed
    // before even the Select key is opened.
    EXPECT_EQ(GetDeviceInstanceId(registry, nullptr).Text(), nullptr);
    EXPECT_TRUE(registry.OpenedPaths().empty());
}

// digits and classPath are separate because a number can be read and still choose no control set:
// 1000 gives its digits but no class path.
struct ControlSetCase {
    const char* title;
    std::vector<RegistryValue> selectValues;
    std::string digits;     // of GetCurrentControlSet
    std::string classPath;  // opened by the lookup; empty: the empty text comes back
};

void PrintTo(const ControlSetCase& c, std::ostream* out) { *out << c.title; }

class ControlSetDouble : public ::testing::TestWithParam<ControlSetCase> {};

TEST_P(ControlSetDouble, ChoosesTheClassKeyOfTheCurrentControlSet) {
    const ControlSetCase& c = GetParam();
    RegistryStoreDouble registry;
    registry.AddKey(kSelect).values = c.selectValues;
    if (!c.classPath.empty())
        registry.AddKey(c.classPath + "\\0007").values = {Sz("NetCfgInstanceId", kGuid),
                                                          Sz("DeviceInstanceID", kDevice)};

    EXPECT_EQ(GetCurrentControlSet(registry), c.digits);
    const DeviceInstanceId id = GetDeviceInstanceId(registry, kGuid);

    if (c.classPath.empty()) {
        EXPECT_EQ(id.outcome, Outcome::kNoControlSet);
        ASSERT_NE(id.Text(), nullptr);
        EXPECT_STREQ(id.Text(), "");
    } else {
        EXPECT_EQ(id.outcome, Outcome::kFound);
        EXPECT_EQ(id.text, kDevice);
        // SYSTEM\ControlSet001 is 20 characters and kClassTail 53, so the sum stays 73 only if the
        // number is padded to three digits.
        EXPECT_EQ(c.classPath.size(), 73u);
    }
    // No other control set may be touched. rfind with position 0 tests for a prefix; the check for
    // an empty classPath is needed because every path begins with the empty string.
    for (const auto& path : registry.OpenedPaths())
        EXPECT_TRUE(path == kSelect || (!c.classPath.empty() && path.rfind(c.classPath, 0) == 0))
            << path;
    EXPECT_EQ(registry.OpenHandles(), 0u);
}

std::string ClassPath(const char* controlSet) {
    return std::string("SYSTEM\\") + controlSet + kClassTail;
}

// The number comes from the first value's bytes, low byte first: {0x2C, 0x01} is 0x012C = 300.
// That value's name and type are ignored, so Zzz with 3 beats the Current that follows it. Small
// numbers are padded, 7 giving ControlSet007, while 0, 1000 and the largest number give no control
// set.
const std::vector<ControlSetCase> kControlSetCases = {
    {"One", {Dword("Current", 1)}, "1", ClassPath("ControlSet001")},
    {"Ten", {Dword("Current", 10)}, "10", ClassPath("ControlSet010")},
    {"TwoFiftyFive", {Dword("Current", 255)}, "255", ClassPath("ControlSet255")},
    {"TwoFiftySix", {Dword("Current", 256)}, "256", ClassPath("ControlSet256")},
    {"Zero", {Dword("Current", 0)}, "", ""},
    {"Thousand", {Dword("Current", 1000)}, "1000", ""},
    {"Largest", {Dword("Current", 0xFFFFFFFF)}, "4294967295", ""},
    {"FirstValueWhateverItsNameAndType",
     {Bytes("Zzz", {3, 0, 0, 0}), Dword("Current", 1), Dword("Default", 1)}, "3",
     ClassPath("ControlSet003")},
    {"ShortValueReadWithinItsBytes", {Bytes("Current", {7})}, "7", ClassPath("ControlSet007")},
    {"TwoByteValue", {Bytes("Current", {0x2C, 0x01})}, "300", ClassPath("ControlSet300")},
    {"NoValues", {}, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Select, ControlSetDouble, ::testing::ValuesIn(kControlSetCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(ControlSetDoubleBrokenSelect, GivesTheEmptyText) {
    RegistryStoreDouble missing;
    EXPECT_EQ(GetDeviceInstanceId(missing, kGuid).outcome, Outcome::kNoControlSet);

    RegistryStoreDouble unreadable;
    unreadable.AddKey(kSelect).values = {Dword("Current", 1)};
    // A matching adapter is present under ControlSet001, so falling back to that set by default
    // would show up as kFound.
    unreadable.AddKey(kClass001 + "\\0000").values = {Sz("NetCfgInstanceId", kGuid),
                                                     Sz("DeviceInstanceID", kDevice)};
    unreadable.Key(kSelect).failValueReadAt = 0;
    EXPECT_EQ(GetDeviceInstanceId(unreadable, kGuid).outcome, Outcome::kNoControlSet);
    // Cleared so that the next lookup meets only the failing query.
    unreadable.Key(kSelect).failValueReadAt.reset();
    unreadable.Key(kSelect).failQuery = true;
    EXPECT_EQ(GetDeviceInstanceId(unreadable, kGuid).outcome, Outcome::kNoControlSet);
    EXPECT_EQ(unreadable.OpenHandles(), 0u);
}

// The text runs from the first brace to the end of the name, not to the closing brace, as x{a}{b}
// shows. A name without a brace, or no name at all, gives null.
TEST(AdapterGuidText, IsTheNameFromItsFirstBrace) {
    EXPECT_STREQ(capbridge::AdapterGuidText("\\Device\\NPF_{AB-CD}"), "{AB-CD}");
    EXPECT_STREQ(capbridge::AdapterGuidText("x{a}{b}"), "{a}{b}");
    EXPECT_EQ(capbridge::AdapterGuidText("tap0"), nullptr);
    EXPECT_EQ(capbridge::AdapterGuidText(nullptr), nullptr);
}

}  // namespace
