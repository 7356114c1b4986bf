// SPDX-License-Identifier: BSD-3-Clause
#include "netcfg/win32/netcfg_binding_store.h"

#include <new>

#include "netcfg/win32/com_ref.h"
#include "netcfg/win32/netcfg_guids.h"
#include "netcfg/win32/netcfg_objects.h"
#include "netcfg/win32/wide_text.h"

namespace capbridge {
namespace {

// Ends COM on the thread only when this session's CoInitialize began it
// (S_OK or S_FALSE). A thread that the host put in another apartment model
// gets RPC_E_CHANGED_MODE; uninitialising there would end the host's COM.
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComApartment() {
        if (initialised_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

class NetCfgSession final : public BindingSession {
public:
    NetCfgSession(std::unique_ptr<ComApartment> apartment, ComRef<INetCfg> netCfg)
        : apartment_(std::move(apartment)), netCfg_(std::move(netCfg)) {}

    // The close: Uninitialize, give up the write lock and its interface,
    // release the configuration object, and end COM on the thread, in that
    // order. The walk has released every other object before.
    ~NetCfgSession() override {
        netCfg_->Uninitialize();
        if (lock_) {
            lock_->ReleaseWriteLock();
            lock_.Reset();
        }
        netCfg_.Reset();
        apartment_.reset();
    }

    bool LockForWriting(std::uint32_t timeoutMs, const char* clientDescription) override {
        if (!lock_ && netCfg_->QueryInterface(kIidINetCfgLock, lock_.OutVoid()) != S_OK) {
            lock_.Reset();
            return false;
        }
        const std::wstring description = WideFromNarrow(clientDescription);
        LPWSTR holder = nullptr;  // who holds the lock when it is not granted; unused
        const HRESULT result = lock_->AcquireWriteLock(timeoutMs, description.c_str(), &holder);
        CoTaskMemFree(holder);
        return result == S_OK;
    }

    bool Initialize() override { return netCfg_->Initialize(nullptr) == S_OK; }

    std::unique_ptr<ProtocolComponentList> ListProtocolComponents() override {
        ComRef<INetCfgClass> protocols;
        if (netCfg_->QueryNetCfgClass(&kGuidDevClassNetTrans, kIidINetCfgClass,
                                      protocols.OutVoid()) != S_OK ||
            !protocols)
            return nullptr;
        ComRef<IEnumNetCfgComponent> components;
        const HRESULT listed = protocols->EnumComponents(components.Out());
        protocols.Reset();  // the enumeration is all the walk needs of the class
        if (listed != S_OK) return nullptr;
        return WrapComponentList(std::move(components));
    }

    bool Commit() override { return netCfg_->Apply() == S_OK; }

private:
    std::unique_ptr<ComApartment> apartment_;
    ComRef<INetCfg> netCfg_;
    ComRef<INetCfgLock> lock_;
};

}  // namespace

HRESULT CreateNetCfg(INetCfg** netCfg) {
    return CoCreateInstance(kClsidCNetCfg, nullptr, CLSCTX_INPROC_SERVER, kIidINetCfg,
                            reinterpret_cast<void**>(netCfg));
}

std::unique_ptr<BindingSession> NetCfgBindingStore::Open() {
    std::unique_ptr<ComApartment> apartment(new (std::nothrow) ComApartment);
    if (!apartment) return nullptr;
    ComRef<INetCfg> netCfg;
    if (!factory_ || factory_(netCfg.Out()) != S_OK || !netCfg) return nullptr;
    return std::unique_ptr<BindingSession>(
        new (std::nothrow) NetCfgSession(std::move(apartment), std::move(netCfg)));
}

BindingStore& DefaultBindingStore() {
    static NetCfgBindingStore store;  // holds only the factory, so safe to share across threads
    return store;
}

}  // namespace capbridge
