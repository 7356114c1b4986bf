// SPDX-License-Identifier: BSD-3-Clause
#include "recording_netcfg.h"

#include <initguid.h>
#include <devguid.h>

#include <atomic>

#include "netcfg/win32/netcfg_binding_store.h"

namespace wintest {
namespace {

// Wraps the real INetCfg so that calls are passed on to it and logged with their results.
// CreateRecordingNetCfg makes the real object and hands out a RecordingNetCfg; asking that for
// IID_INetCfgLock gives a RecordingLock around the real lock. Both share one reference-counting
// base and log through Record into the list behind RecordedCalls. Enumerators, components and
// class objects come back from the real object unwrapped, so calls on them are not logged. g_live
// follows the wrappers' constructors and destructors, which is how a test sees a reference that
// was not given back.
std::atomic<int> g_live{0};

// Each UTF-16 unit outside ASCII becomes one '?', so L"Zürich" is logged as "Z?rich"; a null
// pointer is logged as "NULL".
std::string Narrow(LPCWSTR wide) {
    if (!wide) return "NULL";
    std::string narrow;
    for (; *wide; ++wide) narrow.push_back(*wide < 0x80 ? static_cast<char>(*wide) : '?');
    return narrow;
}

// Callers pass the real call itself as `result`, so it has already returned when its entry is
// added: the log is in order of completion.
HRESULT Record(const std::string& call, HRESULT result) {
    RecordedCalls().push_back({call, result});
    return result;
}

// Reference counting of a wrapper, which owns one reference to the real object.
template <typename Interface>
class Wrapper : public Interface {
public:
    // Takes over the caller's reference to `real` without an AddRef. The name is kept as a
    // pointer, so it must outlive the wrapper, as a string literal does.
    Wrapper(const char* name, Interface* real) : name_(name), real_(real) { ++g_live; }
    // Virtual, so that `delete this` in Release destroys the derived wrapper too. The release of
    // the real object here is not logged.
    virtual ~Wrapper() {
        real_->Release();
        --g_live;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        Record(std::string(name_) + ".AddRef", S_OK);
        return ++refs_;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        Record(std::string(name_) + ".Release", S_OK);
        // Copied to a local because refs_ no longer exists after `delete this`.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    const char* name_;
    Interface* real_;
    // The creator's own reference, for which no AddRef is logged: a wrapper that was fully given
    // back shows one more Release than AddRef.
    ULONG refs_ = 1;
};

class RecordingLock final : public Wrapper<INetCfgLock> {
public:
    explicit RecordingLock(INetCfgLock* real) : Wrapper("INetCfgLock", real) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object && (riid == IID_INetCfgLock || riid == IID_IUnknown)) {
            *object = this;
            // Logs an AddRef, the one trace that a query for the wrapper's own interface leaves.
            AddRef();
            return S_OK;
        }
        // A null `object` also ends up here and is left to the real lock to judge.
        return Record("INetCfgLock.QueryInterface(another interface)",
                      real_->QueryInterface(riid, object));
    }
    HRESULT STDMETHODCALLTYPE AcquireWriteLock(DWORD timeoutMs, LPCWSTR description,
                                               LPWSTR* holder) override {
        return Record("INetCfgLock.AcquireWriteLock(" + std::to_string(timeoutMs) + ", " +
                          Narrow(description) + ")",
                      real_->AcquireWriteLock(timeoutMs, description, holder));
    }
    HRESULT STDMETHODCALLTYPE ReleaseWriteLock() override {
        return Record("INetCfgLock.ReleaseWriteLock", real_->ReleaseWriteLock());
    }
    HRESULT STDMETHODCALLTYPE IsWriteLocked(LPWSTR* holder) override {
        return Record("INetCfgLock.IsWriteLocked", real_->IsWriteLocked(holder));
    }
};

class RecordingNetCfg final : public Wrapper<INetCfg> {
public:
    explicit RecordingNetCfg(INetCfg* real) : Wrapper("INetCfg", real) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_INetCfg || riid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        // The reference from the real query passes to the new RecordingLock, which releases it
        // when destroyed. The lock wrapper has its own count, so it may outlive this object. On
        // any result but S_OK the caller gets a null pointer.
        if (riid == IID_INetCfgLock) {
            INetCfgLock* lock = nullptr;
            const HRESULT result =
                real_->QueryInterface(IID_INetCfgLock, reinterpret_cast<void**>(&lock));
            *object = result == S_OK ? new RecordingLock(lock) : nullptr;
            return Record("INetCfg.QueryInterface(IID_INetCfgLock)", result);
        }
        return Record("INetCfg.QueryInterface(another interface)",
                      real_->QueryInterface(riid, object));
    }
    HRESULT STDMETHODCALLTYPE Initialize(PVOID reserved) override {
        return Record(reserved ? "INetCfg.Initialize(non-NULL)" : "INetCfg.Initialize(NULL)",
                      real_->Initialize(reserved));
    }
    HRESULT STDMETHODCALLTYPE Uninitialize() override {
        return Record("INetCfg.Uninitialize", real_->Uninitialize());
    }
    HRESULT STDMETHODCALLTYPE Apply() override { return Record("INetCfg.Apply", real_->Apply()); }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        return Record("INetCfg.Cancel", real_->Cancel());
    }
    HRESULT STDMETHODCALLTYPE EnumComponents(const GUID* deviceClass,
                                             IEnumNetCfgComponent** components) override {
        return Record("INetCfg.EnumComponents", real_->EnumComponents(deviceClass, components));
    }
    HRESULT STDMETHODCALLTYPE FindComponent(LPCWSTR id, INetCfgComponent** component) override {
        return Record("INetCfg.FindComponent", real_->FindComponent(id, component));
    }
    HRESULT STDMETHODCALLTYPE QueryNetCfgClass(const GUID* deviceClass, REFIID riid,
                                               void** object) override {
        // The class is compared by value, after a null check, so the log reads
        // "INetCfg.QueryNetCfgClass(GUID_DEVCLASS_NETTRANS, IID_INetCfgClass)" for the protocol
        // class.
        const std::string call =
            std::string("INetCfg.QueryNetCfgClass(") +
            (deviceClass && *deviceClass == GUID_DEVCLASS_NETTRANS ? "GUID_DEVCLASS_NETTRANS"
                                                                   : "another class") +
            ", " + (riid == IID_INetCfgClass ? "IID_INetCfgClass" : "another interface") + ")";
        return Record(call, real_->QueryNetCfgClass(deviceClass, riid, object));
    }
};

}  // namespace

std::vector<RecordedCall>& RecordedCalls() {
    static std::vector<RecordedCall> calls;
    return calls;
}

HRESULT CreateRecordingNetCfg(INetCfg** netCfg) {
    if (!netCfg) return E_POINTER;
    *netCfg = nullptr;
    INetCfg* real = nullptr;
    // Logged before the result is examined, so a failed creation shows up in the list too.
    const HRESULT result = Record("create INetCfg", capbridge::CreateNetCfg(&real));
    if (result != S_OK || !real) return result;
    *netCfg = new RecordingNetCfg(real);
    return S_OK;
}

int LiveRecordingWrappers() { return g_live.load(); }

}  // namespace wintest
