// SPDX-License-Identifier: BSD-3-Clause
#include "netcfg/adapter_lookup.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace capbridge {
namespace {

constexpr const char* kSelectPath = "SYSTEM\\Select";
constexpr const char* kNetworkAdapterClass =
    "\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr const char* kNetCfgInstanceId = "NetCfgInstanceId";
constexpr const char* kDeviceInstanceId = "DeviceInstanceID";
constexpr std::size_t kValueNamePrefix = 16;  // both names are compared on this many characters

// A key opened through the store, closed when it goes out of scope.
class OpenKey {
public:
    OpenKey(RegistryStore& registry, RegistryKey parent, const char* path) : registry_(registry) {
        open_ = registry_.OpenKey(parent, path, &key_) == kRegistrySuccess;
    }
    ~OpenKey() {
        if (open_) registry_.CloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    bool IsOpen() const { return open_; }
    RegistryKey Get() const { return key_; }

private:
    RegistryStore& registry_;
    RegistryKey key_ = 0;
    bool open_ = false;
};

// A zero-filled scratch buffer of a size the key reported, plus one for the
// terminator. Calloc keeps an absurd size from touching memory it never uses.
class ZeroedBuffer {
public:
    explicit ZeroedBuffer(std::uint32_t reported)
        : size_(static_cast<std::size_t>(reported) + 1),
          bytes_(static_cast<char*>(std::calloc(size_, 1))) {}

    bool Ok() const { return bytes_ != nullptr; }
    char* Chars() const { return bytes_.get(); }
    std::uint8_t* Bytes() const { return reinterpret_cast<std::uint8_t*>(bytes_.get()); }
    std::size_t Size() const { return size_; }
    // The size argument of a store call: the whole buffer.
    std::uint32_t SizeArgument() const {
        return static_cast<std::uint32_t>(
            std::min<std::size_t>(size_, std::numeric_limits<std::uint32_t>::max()));
    }
    // Ends the text after the `length` bytes a read reported, so that nothing
    // of an earlier, longer read shows through; the last byte is always kept
    // free for the terminator.
    void TerminateAt(std::uint32_t length) {
        bytes_.get()[std::min<std::size_t>(length, size_ - 1)] = '\0';
    }

private:
    struct FreeDeleter {
        void operator()(char* p) const { std::free(p); }
    };
    std::size_t size_;
    std::unique_ptr<char, FreeDeleter> bytes_;
};

// The name and data buffers for reading a key's values by index.
struct ValueBuffers {
    explicit ValueBuffers(const RegistryKeyInfo& info)
        : name(info.maxValueNameLength), data(info.maxValueDataSize) {}
    bool Ok() const { return name.Ok() && data.Ok(); }

    // One read; on success both texts are terminated within their buffers.
    bool Read(RegistryStore& registry, RegistryKey key, std::uint32_t index, std::uint32_t* type,
              std::uint32_t* dataSize) {
        std::uint32_t nameLength = name.SizeArgument();
        *dataSize = data.SizeArgument();
        if (registry.EnumValue(key, index, name.Chars(), &nameLength, type, data.Bytes(),
                               dataSize) != kRegistrySuccess)
            return false;
        name.TerminateAt(nameLength);
        data.TerminateAt(*dataSize);
        return true;
    }

    ZeroedBuffer name;
    ZeroedBuffer data;
};

bool NameBegins(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, kValueNamePrefix) == 0;
}

// Walks one subkey's values. Gives the device instance ID when the subkey's
// "NetCfgInstanceId" equals the GUID and it has a "DeviceInstanceID", in
// either order; nothing otherwise.
std::optional<std::string> ReadMatchingSubkey(RegistryStore& registry, RegistryKey classKey,
                                              const char* subkeyName, const char* adapterGuidText) {
    OpenKey subkey(registry, classKey, subkeyName);
    if (!subkey.IsOpen()) return std::nullopt;
    RegistryKeyInfo info;
    if (registry.QueryKey(subkey.Get(), &info) != kRegistrySuccess) return std::nullopt;
    ValueBuffers buffers(info);
    if (!buffers.Ok()) return std::nullopt;

    bool matched = false;
    std::optional<std::string> pendingId;
    for (std::uint32_t index = 0; index < info.values; ++index) {
        std::uint32_t type = kRegNone;
        std::uint32_t dataSize = 0;
        if (!buffers.Read(registry, subkey.Get(), index, &type, &dataSize)) break;
        if (type != kRegSz) continue;
        const char* name = buffers.name.Chars();
        const char* data = buffers.data.Chars();
        if (NameBegins(name, kNetCfgInstanceId)) {
            if (std::strcmp(data, adapterGuidText) != 0) return std::nullopt;
            if (pendingId) return pendingId;
            matched = true;
        } else if (NameBegins(name, kDeviceInstanceId)) {
            if (matched) return std::string(data);
            pendingId = std::string(data);
        }
    }
    return std::nullopt;
}

const char* ClassKeyPrefix(std::size_t digits) {
    switch (digits) {
        case 1: return "SYSTEM\\ControlSet00";
        case 2: return "SYSTEM\\ControlSet0";
        case 3: return "SYSTEM\\ControlSet";
        default: return nullptr;
    }
}

}  // namespace

const char* AdapterGuidText(const char* deviceName) {
    return deviceName ? std::strchr(deviceName, '{') : nullptr;
}

std::string GetCurrentControlSet(RegistryStore& registry) {
    OpenKey select(registry, kLocalMachine, kSelectPath);
    if (!select.IsOpen()) return {};
    RegistryKeyInfo info;
    if (registry.QueryKey(select.Get(), &info) != kRegistrySuccess) return {};
    ValueBuffers buffers(info);
    if (!buffers.Ok()) return {};

    // The first value, whatever its name and type, read as a little-endian
    // number; a failed read counts as no number.
    std::uint32_t type = kRegNone;
    std::uint32_t dataSize = 0;
    if (!buffers.Read(registry, select.Get(), 0, &type, &dataSize)) return {};
    const std::size_t bytes =
        std::min<std::size_t>({dataSize, sizeof(std::uint32_t), buffers.data.Size()});
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        number |= static_cast<std::uint32_t>(buffers.data.Bytes()[i]) << (8 * i);
    if (number == 0) return {};
    return std::to_string(number);
}

DeviceInstanceId GetDeviceInstanceId(RegistryStore& registry, const char* adapterGuidText) {
    DeviceInstanceId result;
    if (!adapterGuidText) return result;

    const std::string digits = GetCurrentControlSet(registry);
    const char* prefix = ClassKeyPrefix(digits.size());
    if (!prefix) {
        result.outcome = DeviceInstanceId::Outcome::kNoControlSet;
        return result;
    }
    const std::string path = std::string(prefix) + digits + kNetworkAdapterClass;

    OpenKey classKey(registry, kLocalMachine, path.c_str());
    if (!classKey.IsOpen()) return result;
    RegistryKeyInfo info;
    if (registry.QueryKey(classKey.Get(), &info) != kRegistrySuccess) return result;
    ZeroedBuffer subkeyName(info.maxSubKeyNameLength);
    if (!subkeyName.Ok()) return result;

    // Every subkey is visited, so the last match wins.
    for (std::uint32_t index = 0; index < info.subKeys; ++index) {
        std::uint32_t nameLength = subkeyName.SizeArgument();
        if (registry.EnumKeyName(classKey.Get(), index, subkeyName.Chars(), &nameLength) !=
            kRegistrySuccess)
            continue;
        subkeyName.TerminateAt(nameLength);
        if (auto id = ReadMatchingSubkey(registry, classKey.Get(), subkeyName.Chars(),
                                         adapterGuidText)) {
            result.outcome = DeviceInstanceId::Outcome::kFound;
            result.text = std::move(*id);
        }
    }
    return result;
}

}  // namespace capbridge
