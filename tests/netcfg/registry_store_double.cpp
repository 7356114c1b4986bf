// SPDX-License-Identifier: BSD-3-Clause
#include "registry_store_double.h"

#include <algorithm>
#include <cstring>

using namespace capbridge;

namespace netcfgtest {

// Builds registry values as raw bytes and serves keys held in maps through Win32-style handles and
// buffer rules. A test adds keys, fills in their values and failure flags, then lets the code
// under test open, query, enumerate and close them. OpenKey turns a path into a handle; queries
// and enumeration go back through PathOf to find the key by its path. Unknown or closed handles
// are counted as bad calls.
RegistryValue Sz(const std::string& name, const std::string& text) {
    RegistryValue value = SzUnterminated(name, text);
    value.data.push_back(0);
    return value;
}

RegistryValue SzUnterminated(const std::string& name, const std::string& text) {
    return Typed(name, kRegSz, text);
}

// Copies the characters alone, so the data has no terminator whatever the type; Sz appends its own
// afterwards.
RegistryValue Typed(const std::string& name, std::uint32_t type, const std::string& text) {
    return RegistryValue{name, type, std::vector<std::uint8_t>(text.begin(), text.end())};
}

RegistryValue Dword(const std::string& name, std::uint32_t number) {
    // Low byte first on any host, as REG_DWORD is stored: 0x12345678 becomes 78 56 34 12.
    return RegistryValue{name, kRegDword,
                         {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                          static_cast<std::uint8_t>(number >> 16),
                          static_cast<std::uint8_t>(number >> 24)}};
}

RegistryValue Bytes(const std::string& name, std::vector<std::uint8_t> bytes) {
    return RegistryValue{name, kRegBinary, std::move(bytes)};
}

RegistryKeyDouble& RegistryStoreDouble::AddKey(const std::string& path) {
    auto found = keys_.find(path);
    if (found != keys_.end()) return found->second;
    const std::size_t cut = path.rfind('\\');
    // Reached only for a new key, so adding a path twice does not list its leaf twice. In an empty
    // store, A\B\C creates A, then A\B, then A\B\C; A has no parent and is listed nowhere.
    if (cut != std::string::npos) AddKey(path.substr(0, cut)).subkeyOrder.push_back(path.substr(cut + 1));
    return keys_[path];
}

const std::string* RegistryStoreDouble::PathOf(RegistryKey key) {
    if (key == kLocalMachine) {
        static const std::string root;
        return &root;
    }
    auto found = handles_.find(key);
    if (found == handles_.end()) {
        ++badCalls_;
        return nullptr;
    }
    // The pointer leads into handles_ and holds only until this handle is closed.
    return &found->second;
}

RegistryResult RegistryStoreDouble::OpenKey(RegistryKey parent, const char* path, RegistryKey* key) {
    const std::string* parentPath = PathOf(parent);
    if (!parentPath || !path || !key) return kRegistryNotFound;
    const std::string full = parentPath->empty() ? path : *parentPath + "\\" + path;
    auto found = keys_.find(full);
    // A key set to fail looks just like a missing one: it takes no handle and does not enter
    // opened_.
    if (found == keys_.end() || found->second.failOpen) return kRegistryNotFound;
    *key = nextHandle_++;
    handles_[*key] = full;
    opened_.push_back(full);
    return kRegistrySuccess;
}

RegistryResult RegistryStoreDouble::QueryKey(RegistryKey key, RegistryKeyInfo* info) {
    const std::string* path = PathOf(key);
    if (!path || !info) return kRegistryNotFound;
    const RegistryKeyDouble& k = keys_.at(*path);
    if (k.failQuery) return kRegistryNotFound;
    *info = RegistryKeyInfo{};
    info->subKeys = static_cast<std::uint32_t>(k.subkeyOrder.size());
    // Name lengths leave out the terminator: a longest name of "0001" gives 4, while EnumKeyName
    // needs a buffer of 5.
    for (const auto& name : k.subkeyOrder)
        info->maxSubKeyNameLength =
            std::max(info->maxSubKeyNameLength, static_cast<std::uint32_t>(name.size()));
    info->values = static_cast<std::uint32_t>(k.values.size());
    for (const auto& value : k.values) {
        info->maxValueNameLength =
            std::max(info->maxValueNameLength, static_cast<std::uint32_t>(value.name.size()));
        info->maxValueDataSize =
            std::max(info->maxValueDataSize, static_cast<std::uint32_t>(value.data.size()));
    }
    return kRegistrySuccess;
}

RegistryResult RegistryStoreDouble::EnumKeyName(RegistryKey key, std::uint32_t index, char* name,
                                                std::uint32_t* nameLength) {
    const std::string* path = PathOf(key);
    if (!path) return kRegistryNotFound;
    const RegistryKeyDouble& k = keys_.at(*path);
    if (index >= k.subkeyOrder.size()) return kRegistryNoMoreItems;
    const std::string& leaf = k.subkeyOrder[index];
    // The flag sits on the child, not on the key being enumerated. AddKey creates a key for each
    // leaf it lists; a leaf put into subkeyOrder by hand without its key makes at() throw.
    if (keys_.at(*path + "\\" + leaf).failNameRead) return kRegistryNotFound;
    // On entry the length is the buffer's capacity, on success the name's length without
    // terminator, so a caller's loop must set it again before the next call.
    if (leaf.size() + 1 > *nameLength) return kRegistryMoreData;
    std::memcpy(name, leaf.c_str(), leaf.size() + 1);
    *nameLength = static_cast<std::uint32_t>(leaf.size());
    return kRegistrySuccess;
}

RegistryResult RegistryStoreDouble::EnumValue(RegistryKey key, std::uint32_t index, char* name,
                                              std::uint32_t* nameLength, std::uint32_t* type,
                                              std::uint8_t* data, std::uint32_t* dataSize) {
    const std::string* path = PathOf(key);
    if (!path) return kRegistryNotFound;
    const RegistryKeyDouble& k = keys_.at(*path);
    if (index >= k.values.size()) return kRegistryNoMoreItems;
    if (k.failValueReadAt && *k.failValueReadAt == index) return kRegistryNotFound;
    const RegistryValue& value = k.values[index];
    // The name needs room for its terminator, the data does not: 8 bytes of data fit a buffer of
    // 8. Both are tested before anything is written, so a short buffer leaves the outputs
    // untouched.
    if (value.name.size() + 1 > *nameLength || value.data.size() > *dataSize)
        return kRegistryMoreData;
    std::memcpy(name, value.name.c_str(), value.name.size() + 1);
    *nameLength = static_cast<std::uint32_t>(value.name.size());
    std::copy(value.data.begin(), value.data.end(), data);
    *dataSize = static_cast<std::uint32_t>(value.data.size());
    *type = value.type;
    return kRegistrySuccess;
}

RegistryResult RegistryStoreDouble::CloseKey(RegistryKey key) {
    // Erasing the entry makes a second close of the same handle a bad call.
    if (handles_.erase(key) == 0) {
        ++badCalls_;
        return kRegistryNotFound;
    }
    return kRegistrySuccess;
}

}  // namespace netcfgtest
