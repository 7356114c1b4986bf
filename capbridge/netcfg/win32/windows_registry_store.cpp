// SPDX-License-Identifier: BSD-3-Clause
// The Windows registry, read through the ANSI calls.
#include <windows.h>

#include "netcfg/registry_store.h"

namespace capbridge {
namespace {

// Reinterprets the same handle value. OpenKey does the reverse cast, so a key comes back to the
// registry calls unchanged.
HKEY ToHkey(RegistryKey key) { return reinterpret_cast<HKEY>(key); }

// Passes the Windows error codes through unchanged, so callers compare with ERROR_SUCCESS and tell
// the end of an enumeration by ERROR_NO_MORE_ITEMS.
class WindowsRegistryStore final : public RegistryStore {
public:
    RegistryResult OpenKey(RegistryKey parent, const char* path, RegistryKey* key) override {
        HKEY opened = nullptr;
        // KEY_READ covers querying and enumerating subkeys and values, which is what the other
        // methods need, and gives no right to write.
        const LONG result = RegOpenKeyExA(ToHkey(parent), path, 0, KEY_READ, &opened);
        if (result == ERROR_SUCCESS && key) *key = reinterpret_cast<RegistryKey>(opened);
        return result;
    }

    RegistryResult QueryKey(RegistryKey key, RegistryKeyInfo* info) override {
        DWORD subKeys = 0, maxSubKeyName = 0, values = 0, maxValueName = 0, maxValueData = 0;
        const LONG result =
            RegQueryInfoKeyA(ToHkey(key), nullptr, nullptr, nullptr, &subKeys, &maxSubKeyName,
                             nullptr, &values, &maxValueName, &maxValueData, nullptr, nullptr);
        if (result == ERROR_SUCCESS && info) {
            info->subKeys = subKeys;
            // The name lengths leave out the terminating null, so a buffer needs one more: a
            // longest name of 8 takes 9 characters. The data size is in bytes.
            info->maxSubKeyNameLength = maxSubKeyName;
            info->values = values;
            info->maxValueNameLength = maxValueName;
            info->maxValueDataSize = maxValueData;
        }
        return result;
    }

    RegistryResult EnumKeyName(RegistryKey key, std::uint32_t index, char* name,
                               std::uint32_t* nameLength) override {
        // The length goes in as the buffer's capacity with the terminator and comes out as the
        // name's length without it. With a capacity of 16, the name "Tcpip" leaves 5, so a loop
        // must restore the 16 before the next call.
        DWORD length = nameLength ? *nameLength : 0;
        const LONG result =
            RegEnumKeyExA(ToHkey(key), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (nameLength) *nameLength = length;
        return result;
    }

    RegistryResult EnumValue(RegistryKey key, std::uint32_t index, char* name,
                             std::uint32_t* nameLength, std::uint32_t* type, std::uint8_t* data,
                             std::uint32_t* dataSize) override {
        DWORD length = nameLength ? *nameLength : 0;
        DWORD valueType = REG_NONE;
        DWORD size = dataSize ? *dataSize : 0;
        // Null data with a size asks only for the size of the value. Data without a size is
        // refused by Windows, since it could not know the buffer's capacity.
        const LONG result = RegEnumValueA(ToHkey(key), index, name, &length, nullptr, &valueType,
                                          data, dataSize ? &size : nullptr);
        if (nameLength) *nameLength = length;
        if (type) *type = valueType;
        if (dataSize) *dataSize = size;
        return result;
    }

    RegistryResult CloseKey(RegistryKey key) override { return RegCloseKey(ToHkey(key)); }
};

}  // namespace

RegistryStore& DefaultRegistryStore() {
    // Built on the first call, once even if several threads arrive together. The caller gets a
    // reference and must not delete it.
    static WindowsRegistryStore store;  // stateless, so safe to share across threads
    return store;
}

}  // namespace capbridge
