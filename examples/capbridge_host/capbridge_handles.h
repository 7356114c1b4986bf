// SPDX-License-Identifier: BSD-3-Clause
// RAII over capbridge's C interface: the library's lifetime, the discovery
// arrays (whose memory is the host's: released with free), open interfaces,
// a capture file and switched-off bindings.
#ifndef CAPBRIDGE_HOST_CAPBRIDGE_HANDLES_H
#define CAPBRIDGE_HOST_CAPBRIDGE_HANDLES_H

#include <capbridge.h>

#include <string>

namespace host {

class PcapAccess {
public:
    PcapAccess() { InitializePCAPAccess(); }
    ~PcapAccess() { DestroyPCAPAccess(); }
    PcapAccess(const PcapAccess&) = delete;
    PcapAccess& operator=(const PcapAccess&) = delete;
};

// One discovery's result. The host asks for each list once, so every name is
// a fresh copy of the host's own; a second discovery of the same device would
// hand back the library's string, which must not be freed.
class InterfaceList {
public:
    enum class Kind { kBoards, kTapAdapters };
    explicit InterfaceList(Kind kind);
    ~InterfaceList();
    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;

    int32_t size() const { return entries_ ? count_ : 0; }
    const InterfaceEntry& operator[](int32_t i) const { return entries_[i]; }
    // The entry of that name, the first one for an empty name, or none.
    const InterfaceEntry* Find(const std::string& name) const;

private:
    InterfaceEntry* entries_ = nullptr;
    int32_t count_ = 0;
};

// Closes the interface when it is still open at the end of the scope: the
// way out when no capture loop runs on it.
class OpenInterface {
public:
    explicit OpenInterface(const InterfaceEntry& entry) : entry_(entry), open_(OpenInterfaceToPCAP(&entry) == 1) {}
    ~OpenInterface() {
        if (IsInterfaceOpen(&entry_)) CloseInterfaceToPCAP(&entry_);
    }
    OpenInterface(const OpenInterface&) = delete;
    OpenInterface& operator=(const OpenInterface&) = delete;
    bool ok() const { return open_; }

private:
    const InterfaceEntry& entry_;
    bool open_;
};

class CaptureFileHandle {
public:
    explicit CaptureFileHandle(const std::string& path) : file_(path.empty() ? nullptr : CreatePCAPCapture(path.c_str())) {}
    ~CaptureFileHandle() {
        if (file_) DestroyPCAPCapture(file_);
    }
    CaptureFileHandle(const CaptureFileHandle&) = delete;
    CaptureFileHandle& operator=(const CaptureFileHandle&) = delete;
    CaptureFile* get() const { return file_; }

private:
    CaptureFile* file_;
};

// Switches the bindings off on construction and restores them on destruction.
class SwitchedOffBindings {
public:
    SwitchedOffBindings(const InterfaceEntry& entry, bool keepIpv6);
    ~SwitchedOffBindings() { RestoreAllServicesOnInterface(&entry_); }
    SwitchedOffBindings(const SwitchedOffBindings&) = delete;
    SwitchedOffBindings& operator=(const SwitchedOffBindings&) = delete;
    bool ok() const { return ok_; }

private:
    const InterfaceEntry& entry_;
    bool ok_;
};

}  // namespace host

#endif
