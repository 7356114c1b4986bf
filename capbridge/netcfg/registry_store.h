// SPDX-License-Identifier: BSD-3-Clause
// Read-only access to a registry of keys, subkeys and typed values, shaped
// after the Win32 ANSI registry calls so that the Windows store is a thin
// pass-through. All texts are narrow.
//
// Who owns what
//  - A key handle that OpenKey gives out belongs to the caller until it
//    passes it to CloseKey, exactly once. Predefined roots (kLocalMachine)
//    are never closed.
//  - Name and data buffers are the caller's; the store only writes into them,
//    never past the sizes passed in.
#ifndef CAPBRIDGE_NETCFG_REGISTRY_STORE_H
#define CAPBRIDGE_NETCFG_REGISTRY_STORE_H

#include <cstdint>

namespace capbridge {

// Opaque key handle (an HKEY on Windows).
using RegistryKey = std::uintptr_t;

// The HKEY_LOCAL_MACHINE root. Its value is the Win32 one (0x80000002,
// sign-extended), so the Windows store can hand handles through unchanged.
constexpr RegistryKey kLocalMachine =
    static_cast<RegistryKey>(static_cast<std::intptr_t>(INT32_C(-2147483646)));

// Results, with the values of the Win32 error codes of the same meaning.
using RegistryResult = long;
constexpr RegistryResult kRegistrySuccess = 0;
constexpr RegistryResult kRegistryNotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr RegistryResult kRegistryMoreData = 234;    // ERROR_MORE_DATA: buffer too small
constexpr RegistryResult kRegistryNoMoreItems = 259; // ERROR_NO_MORE_ITEMS: index past the end

// Value types, with the Win32 REG_* values.
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;
constexpr std::uint32_t kRegQword = 11;

// What RegQueryInfoKeyA tells about a key; a store fills every field.
struct RegistryKeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyNameLength = 0;  // characters, without the terminator
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLength = 0;   // characters, without the terminator
    std::uint32_t maxValueDataSize = 0;     // bytes
};

class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    // RegOpenKeyExA(parent, path, 0, KEY_READ, key). *key is written only on
    // success.
    virtual RegistryResult OpenKey(RegistryKey parent, const char* path, RegistryKey* key) = 0;

    // RegQueryInfoKeyA for the five numbers of RegistryKeyInfo.
    virtual RegistryResult QueryKey(RegistryKey key, RegistryKeyInfo* info) = 0;

    // RegEnumKeyExA(key, index, name, nameLength, ...). In: *nameLength is the
    // buffer's size in characters, terminator included. Out on success: the
    // name's length without the terminator, and the name is terminated.
    virtual RegistryResult EnumKeyName(RegistryKey key, std::uint32_t index, char* name,
                                       std::uint32_t* nameLength) = 0;

    // RegEnumValueA(key, index, name, nameLength, NULL, type, data, dataSize).
    // *nameLength as for EnumKeyName; *dataSize in: the data buffer's size in
    // bytes, out on success: the bytes written (a REG_SZ's count includes its
    // terminator when the data holds one).
    virtual RegistryResult EnumValue(RegistryKey key, std::uint32_t index, char* name,
                                     std::uint32_t* nameLength, std::uint32_t* type,
                                     std::uint8_t* data, std::uint32_t* dataSize) = 0;

    // RegCloseKey.
    virtual RegistryResult CloseKey(RegistryKey key) = 0;
};

// The platform's registry: the Windows registry on Windows, and elsewhere a
// store that has no keys at all (every OpenKey fails with kRegistryNotFound).
// Implemented once per platform (netcfg/win32/, netcfg/posix/); lives for the
// whole process and is safe to use from any thread.
RegistryStore& DefaultRegistryStore();

// The store the exports read through: DefaultRegistryStore() unless a test
// has put another in place.
RegistryStore& ActiveRegistryStore();

// Makes the exports read through `store` for one scope. Tests only; not to be
// nested across threads.
class ScopedRegistryStoreOverride {
public:
    explicit ScopedRegistryStoreOverride(RegistryStore& store);
    ~ScopedRegistryStoreOverride();
    ScopedRegistryStoreOverride(const ScopedRegistryStoreOverride&) = delete;
    ScopedRegistryStoreOverride& operator=(const ScopedRegistryStoreOverride&) = delete;

private:
    RegistryStore* previous_;
};

}  // namespace capbridge

#endif
