// SPDX-License-Identifier: BSD-3-Clause
#include "registry_fixture.h"

#include <cstdio>

namespace wintest {

// Makes throwaway adapter subkeys in the real registry for tests and deletes them again. The
// AdapterClassSubkeys constructor builds the class key's path from the number SelectedControlSet
// reads, Add creates and fills one subkey under it, and the destructor removes what Add noted in
// made_. TestGuid supplies GUID texts to put in the values.
DWORD SelectedControlSet() {
    DWORD current = 0;
    DWORD size = sizeof(current);
    // A missing value or one that is not a REG_DWORD fails here and gives 0.
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SYSTEM\\Select", "Current", RRF_RT_REG_DWORD, nullptr,
                     &current, &size) != ERROR_SUCCESS)
        return 0;
    return current;
}

// For n = 1 in process 0x1A2C the text is {CB7E5701-1A2C-4000-8000-000000000001}. The last group
// holds the whole of n, so 1 and 257 differ although their first groups are the same.
std::string TestGuid(unsigned n) {
    char text[64];
    std::snprintf(text, sizeof(text), "{CB7E57%02X-%04lX-4000-8000-%012X}", n & 0xFF,
                  GetCurrentProcessId() & 0xFFFF, n);
    return text;
}

AdapterClassSubkeys::AdapterClassSubkeys() {
    char path[96];
    std::snprintf(path, sizeof(path),
                  "SYSTEM\\ControlSet%03lu\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}",
                  SelectedControlSet());
    classPath_ = path;
}

// Delete errors are ignored, and nothing is deleted if the class key cannot be opened.
AdapterClassSubkeys::~AdapterClassSubkeys() {
    HKEY classKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, classPath_.c_str(), 0, KEY_ALL_ACCESS, &classKey) !=
        ERROR_SUCCESS)
        return;
    for (const std::string& name : made_) RegDeleteTreeA(classKey, name.c_str());  // the key too
    RegCloseKey(classKey);
}

bool AdapterClassSubkeys::Add(const std::string& leaf, const std::vector<RegistryValue>& values,
                              std::string* error) {
    const std::string name = "cbt" + std::to_string(GetCurrentProcessId()) + "_" + leaf;
    const std::string path = classPath_ + "\\" + name;
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) {
        *error = "RegCreateKeyExA(" + path + ") = " + std::to_string(result);
        return false;
    }
    // Noted before the values are written, so that a subkey left half filled by a failure below is
    // still deleted.
    made_.push_back(name);
    for (const RegistryValue& value : values) {
        const bool text =
            value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
        std::string bytes = value.data;
        // "abc" is written as 4 bytes for REG_SZ and as 5 for REG_MULTI_SZ, whose list needs a
        // second terminator. Other types are written byte for byte.
        if (text) bytes.push_back('\0');
        if (value.type == REG_MULTI_SZ) bytes.push_back('\0');
        result = RegSetValueExA(key, value.name.c_str(), 0, value.type,
                                reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()));
        if (result != ERROR_SUCCESS) {
            *error = "RegSetValueExA(" + value.name + ") = " + std::to_string(result);
            RegCloseKey(key);
            return false;
        }
    }
    RegCloseKey(key);
    return true;
}

}  // namespace wintest
