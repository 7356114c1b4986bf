// SPDX-License-Identifier: BSD-3-Clause
// An in-memory registry for the adapter lookup, filled per test: keys by path
// under HKEY_LOCAL_MACHINE, subkeys and typed values in the order given. It
// keeps Win32's buffer rules and counts every handle it gives and takes back.
#ifndef TESTS_NETCFG_REGISTRY_STORE_DOUBLE_H
#define TESTS_NETCFG_REGISTRY_STORE_DOUBLE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "netcfg/registry_store.h"

namespace netcfgtest {

struct RegistryValue {
    std::string name;
    std::uint32_t type = capbridge::kRegSz;
    std::vector<std::uint8_t> data;
};

// A REG_SZ stored with its terminator, as Windows stores strings.
RegistryValue Sz(const std::string& name, const std::string& text);
// A REG_SZ whose data lacks the terminator, which the registry allows.
RegistryValue SzUnterminated(const std::string& name, const std::string& text);
RegistryValue Typed(const std::string& name, std::uint32_t type, const std::string& text);
RegistryValue Dword(const std::string& name, std::uint32_t number);
RegistryValue Bytes(const std::string& name, std::vector<std::uint8_t> bytes);

struct RegistryKeyDouble {
    std::vector<std::string> subkeyOrder;  // leaf names, in enumeration order
    std::vector<RegistryValue> values;     // in enumeration order
    bool failOpen = false;
    bool failQuery = false;
    bool failNameRead = false;  // enumerating this key's name under its parent fails
    std::optional<std::uint32_t> failValueReadAt;
};

class RegistryStoreDouble final : public capbridge::RegistryStore {
public:
    // Creates the key (and its missing parents), appending each new leaf to
    // its parent's subkey order.
    RegistryKeyDouble& AddKey(const std::string& path);
    RegistryKeyDouble& Key(const std::string& path) { return keys_.at(path); }

    capbridge::RegistryResult OpenKey(capbridge::RegistryKey parent, const char* path,
                                      capbridge::RegistryKey* key) override;
    capbridge::RegistryResult QueryKey(capbridge::RegistryKey key,
                                       capbridge::RegistryKeyInfo* info) override;
    capbridge::RegistryResult EnumKeyName(capbridge::RegistryKey key, std::uint32_t index,
                                          char* name, std::uint32_t* nameLength) override;
    capbridge::RegistryResult EnumValue(capbridge::RegistryKey key, std::uint32_t index,
                                        char* name, std::uint32_t* nameLength, std::uint32_t* type,
                                        std::uint8_t* data, std::uint32_t* dataSize) override;
    capbridge::RegistryResult CloseKey(capbridge::RegistryKey key) override;

    // Full paths of every successful open, in order.
    const std::vector<std::string>& OpenedPaths() const { return opened_; }
    std::size_t OpenHandles() const { return handles_.size(); }
    int BadCalls() const { return badCalls_; }  // unknown or already closed handles

private:
    const std::string* PathOf(capbridge::RegistryKey key);

    std::map<std::string, RegistryKeyDouble> keys_;
    std::map<capbridge::RegistryKey, std::string> handles_;
    capbridge::RegistryKey nextHandle_ = 0x1000;
    std::vector<std::string> opened_;
    int badCalls_ = 0;
};

}  // namespace netcfgtest

#endif
