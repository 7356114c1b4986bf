// SPDX-License-Identifier: BSD-3-Clause
#include "netcfg/win32/netcfg_objects.h"

#include <new>

#include "netcfg/win32/netcfg_guids.h"
#include "netcfg/win32/wide_text.h"

namespace capbridge {
namespace {

// A text the configuration allocated for the caller, freed with CoTaskMemFree.
std::optional<std::string> TakeWideText(HRESULT result, LPWSTR text) {
    // CoTaskMemFree accepts null, so the free runs on every path, including a failed call that
    // left the pointer at null. The text must be converted before it is freed.
    std::optional<std::string> narrow;
    if (result == S_OK) narrow = NarrowFromWide(text);
    CoTaskMemFree(text);
    return narrow;
}

// The next element of an IEnumNetCfg* enumeration while Next returns S_OK.
template <typename Element, typename Enumeration>
ComRef<Element> NextElement(Enumeration& enumeration) {
    ComRef<Element> element;
    ULONG fetched = 0;  // not relied on: S_OK alone says an element came
    // The test is for S_OK itself because Next reports the end with S_FALSE, which SUCCEEDED would
    // accept as an element. An error ends the walk in the same way.
    if (enumeration->Next(1, element.Out(), &fetched) != S_OK) element.Reset();
    return element;
}

// Allocation failure ends a list like the end of the enumeration would.
template <typename Wrapper, typename Element>
std::unique_ptr<Wrapper> Wrap(ComRef<Element> element) {
    if (!element) return nullptr;
    // If the allocation gives null, the constructor does not run and the reference stays in the
    // parameter, which releases it on return.
    return std::unique_ptr<Wrapper>(new (std::nothrow) Wrapper(std::move(element)));
}

// One binding path, the last step of the chain from component list to component to path list to
// path. Each wrapper holds its own reference, so a path can outlive the list it came from.
class NetCfgPath final : public BindingPath {
public:
    explicit NetCfgPath(ComRef<INetCfgBindingPath> path) : path_(std::move(path)) {}

    std::optional<std::string> Token() override {
        LPWSTR token = nullptr;
        const HRESULT result = path_->GetPathToken(&token);
        return TakeWideText(result, token);
    }
    // A disabled path answers S_FALSE, so comparing with S_OK matters. An error reads as disabled
    // too.
    bool IsEnabled() override { return path_->IsEnabled() == S_OK; }
    // The change stays pending inside the configuration until INetCfg::Apply is called, which does
    // not happen here.
    bool SetEnabled(bool enabled) override { return path_->Enable(enabled ? TRUE : FALSE) == S_OK; }

private:
    ComRef<INetCfgBindingPath> path_;
};

// Walks the enumeration's own cursor, so a path is handed out once per pass and there is no way
// back to an earlier one.
class NetCfgPathList final : public BindingPathList {
public:
    explicit NetCfgPathList(ComRef<IEnumNetCfgBindingPath> paths) : paths_(std::move(paths)) {}

    std::unique_ptr<BindingPath> Next() override {
        return Wrap<NetCfgPath>(NextElement<INetCfgBindingPath>(paths_));
    }

private:
    ComRef<IEnumNetCfgBindingPath> paths_;
};

class NetCfgComponent final : public ProtocolComponent {
public:
    explicit NetCfgComponent(ComRef<INetCfgComponent> component)
        : component_(std::move(component)) {}

    std::optional<std::string> Id() override {
        LPWSTR id = nullptr;
        const HRESULT result = component_->GetId(&id);
        return TakeWideText(result, id);
    }

    // Null means that the bindings could not be listed. A component without paths gives a list
    // instead, whose first Next returns null.
    std::unique_ptr<BindingPathList> ListPathsBelow() override {
        ComRef<INetCfgComponentBindings> bindings;
        if (component_->QueryInterface(kIidINetCfgComponentBindings, bindings.OutVoid()) != S_OK)
            return nullptr;
        ComRef<IEnumNetCfgBindingPath> paths;
        // EBP_BELOW asks for the paths that lead from this component down towards the adapters,
        // not those of components bound above it.
        const HRESULT listed = bindings->EnumBindingPaths(EBP_BELOW, paths.Out());
        bindings.Reset();  // only the enumeration is needed from here on
        if (listed != S_OK || !paths) return nullptr;
        paths->Reset();
        return Wrap<NetCfgPathList>(std::move(paths));
    }

private:
    ComRef<INetCfgComponent> component_;
};

class NetCfgComponentList final : public ProtocolComponentList {
public:
    explicit NetCfgComponentList(ComRef<IEnumNetCfgComponent> components)
        : components_(std::move(components)) {}

    std::unique_ptr<ProtocolComponent> Next() override {
        return Wrap<NetCfgComponent>(NextElement<INetCfgComponent>(components_));
    }

private:
    ComRef<IEnumNetCfgComponent> components_;
};

}  // namespace

// Takes over the caller's reference. A null enumeration gives null, so a caller can pass on the
// outcome of a failed listing untested.
std::unique_ptr<ProtocolComponentList> WrapComponentList(ComRef<IEnumNetCfgComponent> components) {
    if (!components) return nullptr;
    components->Reset();
    return Wrap<NetCfgComponentList>(std::move(components));
}

}  // namespace capbridge
