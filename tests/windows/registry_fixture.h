// SPDX-License-Identifier: BSD-3-Clause
// Subkeys that a test makes under the current control set's network adapter
// class key in the real registry, and removes again.
#ifndef CAPBRIDGE_TESTS_WINDOWS_REGISTRY_FIXTURE_H
#define CAPBRIDGE_TESTS_WINDOWS_REGISTRY_FIXTURE_H

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

struct RegistryValue {
    std::string name;
    DWORD type;
    std::string data;  // written with its terminator for the text types
};

// HKLM\SYSTEM\Select "Current", read by name (not the way the lookup reads it).
DWORD SelectedControlSet();

// An adapter GUID text of this process's own, distinct for each `n`.
std::string TestGuid(unsigned n);

class AdapterClassSubkeys {
public:
    AdapterClassSubkeys();
    ~AdapterClassSubkeys();  // deletes every subkey that Add made
    AdapterClassSubkeys(const AdapterClassSubkeys&) = delete;
    AdapterClassSubkeys& operator=(const AdapterClassSubkeys&) = delete;

    // Makes the subkey cbt<pid>_<leaf> with the values in that order.
    // Returns false (and says why in *error) when the registry refuses.
    bool Add(const std::string& leaf, const std::vector<RegistryValue>& values, std::string* error);

    const std::string& ClassPath() const { return classPath_; }

private:
    std::string classPath_;
    std::vector<std::string> made_;
};

}  // namespace wintest

#endif
