// SPDX-License-Identifier: BSD-3-Clause
// The network configuration's protocol bindings, as the binding walks use
// them. Shaped so that a COM store (INetCfg) maps one object to one interface
// pointer: every object below that the store hands out is a std::unique_ptr,
// and destroying it is the one Release of what it wraps.
//
// Who releases what
//  - The walk owns every object it gets and destroys each when it is done with
//    it, a component that it passes over included: each BindingPath before the
//    next one is fetched, the BindingPathList after its last path, each
//    ProtocolComponent after its paths, the ProtocolComponentList after its
//    last component, and the BindingSession last of all.
//  - Destroying the BindingSession is the close: Uninitialize, then release
//    the write lock and the lock interface (when they were had), release the
//    configuration object, and end COM on the thread. The walk destroys every
//    other object first and on the same thread that opened the session.
//  - Objects the walk never sees (the class object behind
//    ListProtocolComponents, the bindings interface behind ListPathsBelow) are
//    released by the store itself, at the latest with the object they served.
//  - Texts are returned narrow, as copies; a wide text is converted as
//    wsprintfA with "%S" converts it.
//  - No operation throws.
#ifndef CAPBRIDGE_NETCFG_BINDING_STORE_H
#define CAPBRIDGE_NETCFG_BINDING_STORE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace capbridge {

// One binding path below a protocol component (INetCfgBindingPath).
class BindingPath {
public:
    virtual ~BindingPath() = default;
    // GetPathToken; none when it cannot be had.
    virtual std::optional<std::string> Token() = 0;
    // IsEnabled; only S_OK counts as enabled.
    virtual bool IsEnabled() = 0;
    // Enable(TRUE) or Enable(FALSE); true on S_OK. The walk does not look at it.
    virtual bool SetEnabled(bool enabled) = 0;
};

// The paths below one component (IEnumNetCfgBindingPath, after Reset).
class BindingPathList {
public:
    virtual ~BindingPathList() = default;
    // Next(1, ...): the next path while Next returns S_OK, else null.
    virtual std::unique_ptr<BindingPath> Next() = 0;
};

// One protocol component (INetCfgComponent).
class ProtocolComponent {
public:
    virtual ~ProtocolComponent() = default;
    // GetId; none when it cannot be had.
    virtual std::optional<std::string> Id() = 0;
    // QueryInterface(IID_INetCfgComponentBindings), EnumBindingPaths(EBP_BELOW),
    // releasing the bindings interface at once, then Reset. Null when the
    // bindings interface or the enumeration cannot be had.
    virtual std::unique_ptr<BindingPathList> ListPathsBelow() = 0;
};

// The network transport class's components (IEnumNetCfgComponent, after Reset).
class ProtocolComponentList {
public:
    virtual ~ProtocolComponentList() = default;
    // Next(1, ...): the next component while Next returns S_OK, else null.
    virtual std::unique_ptr<ProtocolComponent> Next() = 0;
};

// One open configuration object (INetCfg); destroying it closes it.
class BindingSession {
public:
    virtual ~BindingSession() = default;
    // QueryInterface(IID_INetCfgLock) and AcquireWriteLock(timeoutMs,
    // clientDescription as a wide text). True when the lock was granted; the
    // walk goes on either way.
    virtual bool LockForWriting(std::uint32_t timeoutMs, const char* clientDescription) = 0;
    // Initialize(NULL); true on S_OK. The walk does not look at it.
    virtual bool Initialize() = 0;
    // QueryNetCfgClass(GUID_DEVCLASS_NETTRANS), EnumComponents, Reset. Null
    // when the class or its enumeration cannot be had.
    virtual std::unique_ptr<ProtocolComponentList> ListProtocolComponents() = 0;
    // Apply; true on S_OK. The walk does not look at it.
    virtual bool Commit() = 0;
};

class BindingStore {
public:
    virtual ~BindingStore() = default;
    // CoInitialize(NULL) on the calling thread and CoCreateInstance(CLSID_CNetCfg).
    // Null when the configuration object cannot be created; the store has then
    // already ended COM on the thread again.
    virtual std::unique_ptr<BindingSession> Open() = 0;
};

// The platform's network configuration: INetCfg on Windows, and elsewhere a
// store with no configuration object (every Open gives null). Implemented
// once per platform (netcfg/win32/, netcfg/posix/); lives for the whole
// process and is safe to use from any thread.
BindingStore& DefaultBindingStore();

// The store the exports work on: DefaultBindingStore() unless a test has put
// another in place.
BindingStore& ActiveBindingStore();

// Makes the exports work on `store` for one scope. Tests only; not to be
// nested across threads.
class ScopedBindingStoreOverride {
public:
    explicit ScopedBindingStoreOverride(BindingStore& store);
    ~ScopedBindingStoreOverride();
    ScopedBindingStoreOverride(const ScopedBindingStoreOverride&) = delete;
    ScopedBindingStoreOverride& operator=(const ScopedBindingStoreOverride&) = delete;

private:
    BindingStore* previous_;
};

}  // namespace capbridge

#endif
