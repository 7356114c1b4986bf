// SPDX-License-Identifier: BSD-3-Clause
// The adapter lookup through the Windows registry store, against Wine's real
// registry: the test makes its own subkeys under the network adapter class
// key and removes them again.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "netcfg/adapter_lookup.h"
#include "netcfg/registry_store.h"
#include "registry_fixture.h"

namespace {

using capbridge::DefaultRegistryStore;
using capbridge::DeviceInstanceId;
using capbridge::GetDeviceInstanceId;
using capbridge::RegistryKey;
using capbridge::RegistryKeyInfo;
using capbridge::RegistryResult;
using capbridge::RegistryStore;
using wintest::AdapterClassSubkeys;
using wintest::RegistryValue;
using wintest::TestGuid;
using Outcome = DeviceInstanceId::Outcome;

// Passes every call to the real store and keeps track of the keys it opened,
// so a test can tell whether each was closed exactly once.
class KeyCountingStore final : public RegistryStore {
public:
    // The key is noted only when the open succeeded, since only then is there a handle that the
    // code under test has to close.
    RegistryResult OpenKey(RegistryKey parent, const char* path, RegistryKey* key) override {
        const RegistryResult result = real_.OpenKey(parent, path, key);
        if (result == capbridge::kRegistrySuccess) open_.insert(*key), ++opened_;
        return result;
    }
    RegistryResult QueryKey(RegistryKey key, RegistryKeyInfo* info) override {
        return real_.QueryKey(key, info);
    }
    RegistryResult EnumKeyName(RegistryKey key, std::uint32_t index, char* name,
                               std::uint32_t* nameLength) override {
        return real_.EnumKeyName(key, index, name, nameLength);
    }
    RegistryResult EnumValue(RegistryKey key, std::uint32_t index, char* name,
                             std::uint32_t* nameLength, std::uint32_t* type, std::uint8_t* data,
                             std::uint32_t* dataSize) override {
        return real_.EnumValue(key, index, name, nameLength, type, data, dataSize);
    }
    RegistryResult CloseKey(RegistryKey key) override {
        // Erasing nothing means that the key was not opened through this store or was already
        // closed. The key leaves the set whatever the real close returns.
        if (open_.erase(key) == 0) ++strayCloses_;
        return real_.CloseKey(key);
    }

    // Total of successful opens; it does not go down on a close.
    int opened_ = 0;
    int strayCloses_ = 0;
    // Keys opened and not yet closed. A handle value may come back after its close, which is why
    // closed keys are removed from the set.
    std::set<RegistryKey> open_;

private:
    // The real store is shared, while the counts above belong to each KeyCountingStore.
    RegistryStore& real_ = DefaultRegistryStore();
};

TEST(WindowsRegistryStore, CurrentControlSetIsTheSelectedOne) {
    const DWORD selected = wintest::SelectedControlSet();
    // 0 is what the fixture returns when it cannot read the value, so comparing further would
    // prove nothing.
    ASSERT_NE(selected, 0u) << "the Wine prefix has no HKLM\\SYSTEM\\Select \"Current\"";
    // The lookup's text is expected without padding: control set 1 is "1", not "001".
    EXPECT_EQ(capbridge::GetCurrentControlSet(DefaultRegistryStore()), std::to_string(selected));
}

struct Subkey {
    std::string leaf;
    std::vector<RegistryValue> values;
};

// One row of the table: the subkeys to create and what the lookup must make of them.
struct LookupCase {
    // Names the row in the output of a failed check.
    const char* what;
    std::vector<Subkey> subkeys;  // made in this order; the registry lists them by name
    Outcome outcome;
    std::string id;  // when found
};

// Only text to the lookup; no such device has to exist.
constexpr const char* kUsbId = "USB\\VID_1FC9&PID_0101\\5&2A8C1D4&0&2";

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF. TestGuid writes capital hex digits, so the lowered GUID is sure to differ from the
    // one looked up.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every case looks up TestGuid(1); other adapters carry TestGuid(2).
std::vector<LookupCase> LookupCases() {
    const std::string guid = TestGuid(1);
    const std::string other = TestGuid(2);
    // The length is given because the literal contains zero bytes, which would otherwise end the
    // string after its first byte.
    const RegistryValue dword{"Characteristics", REG_DWORD, std::string("\x84\0\0\0", 4)};
    // Together the rows pin down the matching rules. Value names match by prefix and by case, the
    // GUID matches by case, and both values must be REG_SZ. An empty ID still counts as found. The
    // last row creates "b" before "a", but the registry lists "a" first, so the expected
    // "USB\LATER\2" shows that the last match in listing order wins, not the last one created.
    return {
        {"the two values",
         {{"a", {{"NetCfgInstanceId", REG_SZ, guid}, {"DeviceInstanceID", REG_SZ, kUsbId}}}},
         Outcome::kFound,
         kUsbId},
        {"among other values and types",
         {{"a",
           {dword,
            {"DriverDesc", REG_SZ, "Orvanta RNDIS"},
            {"NetCfgInstanceId", REG_SZ, guid},
            {"ComponentId", REG_SZ, "usb\\class_e0"},
            {"DeviceInstanceID", REG_SZ, kUsbId},
            {"ZZ", REG_BINARY, std::string("\x01\x02", 2)}}}},
         Outcome::kFound,
         kUsbId},
        {"longer value names with the two prefixes",
         {{"a", {{"NetCfgInstanceIdX", REG_SZ, guid}, {"DeviceInstanceIDs", REG_SZ, kUsbId}}}},
         Outcome::kFound,
         kUsbId},
        {"an empty device instance ID",
         {{"a", {{"NetCfgInstanceId", REG_SZ, guid}, {"DeviceInstanceID", REG_SZ, ""}}}},
         Outcome::kFound,
         ""},
        {"the GUID in other case",
         {{"a", {{"NetCfgInstanceId", REG_SZ, Lower(guid)}, {"DeviceInstanceID", REG_SZ, kUsbId}}}},
         Outcome::kNotFound,
         ""},
        {"value names in other case",
         {{"a", {{"netcfginstanceid", REG_SZ, guid}, {"DEVICEINSTANCEID", REG_SZ, kUsbId}}}},
         Outcome::kNotFound,
         ""},
        {"no DeviceInstanceID",
         {{"a", {{"NetCfgInstanceId", REG_SZ, guid}}}},
         Outcome::kNotFound,
         ""},
        {"no NetCfgInstanceId",
         {{"a", {{"DeviceInstanceID", REG_SZ, kUsbId}}}},
         Outcome::kNotFound,
         ""},
        {"the GUID not REG_SZ",
         {{"a", {{"NetCfgInstanceId", REG_EXPAND_SZ, guid}, {"DeviceInstanceID", REG_SZ, kUsbId}}}},
         Outcome::kNotFound,
         ""},
        {"the ID not REG_SZ",
         {{"a", {{"NetCfgInstanceId", REG_SZ, guid}, {"DeviceInstanceID", REG_MULTI_SZ, kUsbId}}}},
         Outcome::kNotFound,
         ""},
        {"a subkey with no values, then the match",
         {{"a", {}},
          {"b", {{"NetCfgInstanceId", REG_SZ, guid}, {"DeviceInstanceID", REG_SZ, kUsbId}}}},
         Outcome::kFound,
         kUsbId},
        {"another adapter before and after the match",
         {{"a",
           {{"NetCfgInstanceId", REG_SZ, other}, {"DeviceInstanceID", REG_SZ, "PCI\\OTHER\\1"}}},
          {"b", {{"NetCfgInstanceId", REG_SZ, guid}, {"DeviceInstanceID", REG_SZ, kUsbId}}},
          {"c",
           {{"NetCfgInstanceId", REG_SZ, other}, {"DeviceInstanceID", REG_SZ, "PCI\\OTHER\\2"}}}},
         Outcome::kFound,
         kUsbId},
        {"two matches: the later subkey wins",
         {{"b",
           {{"NetCfgInstanceId", REG_SZ, guid}, {"DeviceInstanceID", REG_SZ, "USB\\LATER\\2"}}},
          {"a",
           {{"NetCfgInstanceId", REG_SZ, guid}, {"DeviceInstanceID", REG_SZ, "USB\\EARLIER\\1"}}}},
         Outcome::kFound,
         "USB\\LATER\\2"},
    };
}

TEST(WindowsRegistryStore, FindsTheDeviceInstanceIdInTheRealRegistry) {
    const std::string guid = TestGuid(1);
    for (const LookupCase& c : LookupCases()) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, so that one row's subkeys are deleted before the next row, which
        // uses the same GUID, is set up. That holds when an ASSERT leaves the test early too.
        AdapterClassSubkeys keys;
        std::string error;
        for (const Subkey& subkey : c.subkeys)
            ASSERT_TRUE(keys.Add(subkey.leaf, subkey.values, &error)) << error;

        // A fresh counter for each row. A row with two subkeys needs at least four opens; the
        // check below is a minimum because the class key may hold other adapters as well.
        KeyCountingStore store;
        const DeviceInstanceId found = GetDeviceInstanceId(store, guid.c_str());
        EXPECT_EQ(found.outcome, c.outcome);
        if (c.outcome == Outcome::kFound) {
            // Checked apart from the text because an empty ID is a valid result: Text() must then
            // point to an empty string, not be null.
            ASSERT_NE(found.Text(), nullptr);
            EXPECT_EQ(found.text, c.id);
        } else {
            EXPECT_EQ(found.Text(), nullptr);
        }
        // Select, the class key and every subkey, each closed once.
        EXPECT_GE(store.opened_, 2 + static_cast<int>(c.subkeys.size()));
        // A handle still in the set was opened by the lookup and not closed.
        EXPECT_TRUE(store.open_.empty()) << store.open_.size() << " keys left open";
        // Catches a double close, which the empty set alone would not show.
        EXPECT_EQ(store.strayCloses_, 0);
    }
}

TEST(WindowsRegistryStore, NoGuidTextAndUnknownGuidFindNothing) {
    AdapterClassSubkeys keys;
    std::string error;
    // A complete entry is in place, so the two empty results below cannot come from a lack of
    // adapters.
    ASSERT_TRUE(keys.Add(
        "a", {{"NetCfgInstanceId", REG_SZ, TestGuid(1)}, {"DeviceInstanceID", REG_SZ, kUsbId}},
        &error))
        << error;
    EXPECT_EQ(GetDeviceInstanceId(DefaultRegistryStore(), nullptr).Text(), nullptr);
    // No subkey made by these tests carries TestGuid(3).
    EXPECT_EQ(GetDeviceInstanceId(DefaultRegistryStore(), TestGuid(3).c_str()).Text(), nullptr);
    // A capture device name with the GUID at its end; AdapterGuidText has to yield the part that
    // the lookup compares with NetCfgInstanceId.
    const std::string name = "\\Device\\NPF_" + TestGuid(1);
    const DeviceInstanceId found =
        GetDeviceInstanceId(DefaultRegistryStore(), capbridge::AdapterGuidText(name.c_str()));
    // Must stop the test on null, since the next check needs a string to compare.
    ASSERT_NE(found.Text(), nullptr);
    EXPECT_STREQ(found.Text(), kUsbId);
}

TEST(WindowsRegistryStore, SubkeysAreGoneAfterTheFixture) {
    // Declared outside the block because the path is needed after the fixture has been destroyed.
    std::string path;
    {
        AdapterClassSubkeys keys;
        std::string error;
        ASSERT_TRUE(keys.Add("gone", {{"NetCfgInstanceId", REG_SZ, TestGuid(4)}}, &error)) << error;
        // Spells out the subkey name that Add builds, so the two must be changed together.
        path = keys.ClassPath() + "\\cbt" + std::to_string(GetCurrentProcessId()) + "_gone";
    }
    HKEY key = nullptr;
    // Expects this exact error, so that a key which exists but cannot be opened, for example for
    // lack of access, does not pass as deleted.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
