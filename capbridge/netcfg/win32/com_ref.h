// SPDX-License-Identifier: BSD-3-Clause
// Owns one reference to a COM interface and releases it exactly once.
#ifndef CAPBRIDGE_NETCFG_WIN32_COM_REF_H
#define CAPBRIDGE_NETCFG_WIN32_COM_REF_H

#include <utility>

namespace capbridge {

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(Interface* adopted) : p_(adopted) {}
    ~ComRef() { Reset(); }
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* Get() const { return p_; }
    Interface* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // The out argument of a call that hands out an object. Whatever the call
    // leaves there is released with this ComRef, also after a failed call.
    Interface** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    void Reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    Interface* p_ = nullptr;
};

}  // namespace capbridge

#endif
