// SPDX-License-Identifier: BSD-3-Clause
#include "netcfg_com_double.h"

#include <initguid.h>
#include <devguid.h>

#include <cstring>

namespace wintest {
namespace {

std::string Narrow(const std::wstring& wide) {
    std::string narrow;
    for (wchar_t c : wide) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

// The copy includes the terminating null, so "abc" takes (3 + 1) * 2 = 8 bytes. It comes from the
// COM task allocator because the receiver frees it with CoTaskMemFree. Null means the allocation
// failed.
LPWSTR TaskMemCopy(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

// A string getter's out-parameter the way COM fills it: cleared first, then
// the caller's own copy, or the failure the test arranged.
HRESULT HandOutString(const std::wstring& text, bool fails, LPWSTR* out) {
    // Without an out-parameter there is nothing to clear, so this check has to precede the write
    // below.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (fails) return E_FAIL;
    *out = TaskMemCopy(text);
    // TaskMemCopy reports failure as null, which becomes an HRESULT here.
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Create writes this text into its log line, which lets a test see on what kind of thread the
// object was asked for. The qualifier must be passed but is not looked at, so a thread that is in
// the MTA only implicitly also reads "MTA".
std::string ApartmentOfThisThread() {
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    const HRESULT result = CoGetApartmentType(&type, &qualifier);
    if (result == CO_E_NOTINITIALIZED) return "no COM";
    if (result != S_OK) return "unknown";
    switch (type) {
        case APTTYPE_STA:
        case APTTYPE_MAINSTA:
            return "STA";
        case APTTYPE_MTA:
            return "MTA";
        default:
            return "other apartment";
    }
}

// Probes by trying to enter an STA: S_OK means the thread had not initialised COM itself, and the
// attempt is undone at once. The thread is left as it was found.
bool ThreadHoldsCom() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE also raised the thread's initialisation count and needs its CoUninitialize.
    // RPC_E_CHANGED_MODE raised nothing, and balancing it would take away the caller's own
    // initialisation.
    if (SUCCEEDED(result)) CoUninitialize();
    return result != S_OK;  // S_FALSE: an STA already; RPC_E_CHANGED_MODE: the MTA
}

// The reference count of one object of the double. The double keeps every
// object alive until it is destroyed itself, so a Release too many is
// counted, never a crash.
class Counted {
public:
    Counted(NetCfgComDouble::State& state, std::string name)
        : state_(state), name_(std::move(name)) {}
    // State destroys its objects through pointers to Counted, so the destructor must be virtual
    // for the derived members to be destroyed.
    virtual ~Counted() = default;

    // Counts the reference a caller receives together with a pointer. It is kept apart from AddRef
    // and not logged, so the log shows what the caller did. Handed out 1, AddRef 1, Release 2
    // leaves refs_ at 0.
    void HandOut() {
        ++refs_;
        ++handOuts_;
    }
    const std::string& Name() const { return name_; }
    // Both parts are needed: a Release at zero leaves refs_ at zero and shows up in overReleases_
    // alone. An object that was not handed out at all counts as balanced.
    bool Balanced() const { return refs_ == 0 && overReleases_ == 0; }
    bool EverHandedOut() const { return handOuts_ > 0; }
    // One hand-out followed by two releases reads "INetCfg: handed out 1, AddRef 0, Release 2 (1
    // too many)".
    std::string Counts() const {
        return name_ + ": handed out " + std::to_string(handOuts_) + ", AddRef " +
               std::to_string(addRefs_) + ", Release " + std::to_string(releases_) +
               (overReleases_ ? " (" + std::to_string(overReleases_) + " too many)" : "");
    }

protected:
    // Defined below State, which is still an incomplete type here.
    void Log(const std::string& call);
    ULONG CountedAddRef() {
        Log(name_ + ".AddRef");
        ++addRefs_;
        return ++refs_;
    }
    ULONG CountedRelease() {
        Log(name_ + ".Release");
        ++releases_;
        // refs_ is unsigned, so decrementing it at zero would wrap to a huge count. The surplus is
        // noted instead and refs_ stays at zero.
        if (refs_ == 0) {
            ++overReleases_;
            return 0;
        }
        return --refs_;
    }
    // For interface methods the double does not imitate: the caller gets an ordinary failure, and
    // the log names the method, so a test comparing calls notices it.
    HRESULT Unexpected(const char* method) {
        Log(name_ + "." + method + " (not expected)");
        return E_NOTIMPL;
    }
    // QueryInterface for the object's own interface and IUnknown only.
    HRESULT OwnInterface(REFIID riid, const IID& own, const char* ownName, void* self,
                         void** object) {
        // self must already be cast to the COM interface, because the void* carries no type and
        // the caller will use it as that interface pointer.
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == own || riid == IID_IUnknown) {
            *object = self;
            // A successful query owes the caller one Release, like any other pointer given out. It
            // writes no log line; the refusal below does.
            HandOut();
            return S_OK;
        }
        Log(name_ + ".QueryInterface(other than " + ownName + ")");
        return E_NOINTERFACE;
    }

    // State owns this object through its objects list, so the reference holds for the object's
    // whole life.
    NetCfgComDouble::State& state_;

private:
    std::string name_;
    ULONG refs_ = 0;
    int handOuts_ = 0;
    int addRefs_ = 0;
    int releases_ = 0;
    int overReleases_ = 0;
};

// Counted does not derive from IUnknown, so each COM class has to override AddRef and Release
// itself and forward them to the shared counters.
#define COUNTED_IUNKNOWN                                                  \
    ULONG STDMETHODCALLTYPE AddRef() override { return CountedAddRef(); } \
    ULONG STDMETHODCALLTYPE Release() override { return CountedRelease(); }

// State keeps pointers to these classes before they are defined.
class DoublePath;
class DoubleComponent;
class DoubleNetCfg;
class DoubleLock;
class DoubleClass;

// What all objects of one double share: the arranged behaviour, the log and the objects
// themselves. Paths and components keep references to elements of spec, so its vectors must not
// grow or shrink once the objects exist. spec is declared before objects and is therefore
// destroyed after them.
struct NetCfgComDouble::State {
    NetCfgSpec spec;
    // One list for all objects, so it also shows the order of calls between different objects.
    std::vector<std::string> calls;
    int applies = 0;
    std::vector<std::unique_ptr<Counted>> objects;  // all ever made, for the double's lifetime
    // These pointers and the components below are borrowed from objects and are not deleted
    // through.
    DoubleNetCfg* netCfg = nullptr;
    DoubleLock* lock = nullptr;
    DoubleClass* protocolClass = nullptr;
    std::vector<DoubleComponent*> components;

    // Passes this State as the first constructor argument. The raw pointer stays valid when the
    // vector grows, since that moves the unique_ptrs and not the objects. A constructor may call
    // Make itself: its inner objects are then listed before it.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        auto object = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = object.get();
        objects.push_back(std::move(object));
        return raw;
    }
};

void Counted::Log(const std::string& call) { state_.calls.push_back(call); }

// Hands out the elements of a list one by one, as IEnumNetCfg* do.
template <typename Interface, typename Element>
class DoubleEnumeration : public Interface, public Counted {
public:
    // iid is kept by reference, so it must outlive the enumeration; the callers pass the global
    // IID constants. The element list is the enumeration's own copy, while the elements still
    // belong to State.
    DoubleEnumeration(NetCfgComDouble::State& state, std::string name, const IID& iid,
                      std::vector<Element*> elements)
        : Counted(state, std::move(name)), iid_(iid), elements_(std::move(elements)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return OwnInterface(riid, iid_, "its enumeration interface", static_cast<Interface*>(this),
                            object);
    }
    COUNTED_IUNKNOWN

    template <typename Out>
    HRESULT NextElement(ULONG count, Out** elements, ULONG* fetched) {
        // Shared body of Next. The derived classes supply the override, because the pointer type
        // in its signature differs between the interfaces.
        Log(Name() + ".Next(" + std::to_string(count) + ")");
        if (fetched) *fetched = 0;
        // One element per call is accepted. A request for 2 fails without moving the position,
        // with fetched already set to 0.
        if (count != 1 || !elements) return E_INVALIDARG;
        *elements = nullptr;
        // The end is S_FALSE, which SUCCEEDED also accepts, so a caller's loop has to compare with
        // S_OK. With two elements the calls give S_OK, S_OK, S_FALSE and fetched 1, 1, 0.
        if (position_ >= elements_.size()) return S_FALSE;
        Element* element = elements_[position_++];
        // The caller owns a reference to each element it fetches, separate from the one to the
        // enumeration.
        element->HandOut();
        *elements = element;
        if (fetched) *fetched = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        Log(Name() + ".Reset");
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return Unexpected("Skip"); }
    HRESULT STDMETHODCALLTYPE Clone(Interface**) override { return Unexpected("Clone"); }

private:
    const IID& iid_;
    std::vector<Element*> elements_;
    std::size_t position_ = 0;
};

class DoublePath final : public INetCfgBindingPath, public Counted {
public:
    // Keeps a reference to the path's entry in State's spec, not a copy, so that Enable's change
    // is what PathEnabled later reads.
    DoublePath(NetCfgComDouble::State& state, PathSpec& spec)
        : Counted(state, "path(" + Narrow(spec.token) + ")"), spec_(spec) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return OwnInterface(riid, IID_INetCfgBindingPath, "IID_INetCfgBindingPath",
                            static_cast<INetCfgBindingPath*>(this), object);
    }
    COUNTED_IUNKNOWN

    HRESULT STDMETHODCALLTYPE GetPathToken(LPWSTR* token) override {
        Log(Name() + ".GetPathToken");
        return HandOutString(spec_.token, spec_.tokenFails, token);
    }
    HRESULT STDMETHODCALLTYPE IsEnabled() override {
        Log(Name() + ".IsEnabled");
        // Both answers are success codes: a disabled path is S_FALSE, which SUCCEEDED would take
        // for enabled.
        return spec_.enabled ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Enable(WINBOOL enable) override {
        Log(Name() + (enable ? ".Enable(TRUE)" : ".Enable(FALSE)"));
        // Takes effect at once, without waiting for Apply. A test that cares whether Apply
        // followed checks Applies or the log.
        spec_.enabled = enable != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsSamePathAs(INetCfgBindingPath*) override {
        return Unexpected("IsSamePathAs");
    }
    HRESULT STDMETHODCALLTYPE IsSubPathOf(INetCfgBindingPath*) override {
        return Unexpected("IsSubPathOf");
    }
    HRESULT STDMETHODCALLTYPE GetOwner(INetCfgComponent**) override {
        return Unexpected("GetOwner");
    }
    HRESULT STDMETHODCALLTYPE GetDepth(ULONG*) override { return Unexpected("GetDepth"); }
    HRESULT STDMETHODCALLTYPE EnumBindingInterfaces(IEnumNetCfgBindingInterface**) override {
        return Unexpected("EnumBindingInterfaces");
    }

private:
    PathSpec& spec_;
};

class DoubleBindings final : public INetCfgComponentBindings, public Counted {
public:
    // The paths are borrowed from State. The same path objects are handed out by every
    // enumeration, so their counts and enabled state carry over from one to the next.
    DoubleBindings(NetCfgComDouble::State& state, const std::string& id, const ComponentSpec& spec,
                   std::vector<DoublePath*> paths)
        : Counted(state, "bindings(" + id + ")"), id_(id), spec_(spec), paths_(std::move(paths)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return OwnInterface(riid, IID_INetCfgComponentBindings, "IID_INetCfgComponentBindings",
                            static_cast<INetCfgComponentBindings*>(this), object);
    }
    COUNTED_IUNKNOWN

    HRESULT STDMETHODCALLTYPE EnumBindingPaths(DWORD flags,
                                               IEnumNetCfgBindingPath** paths) override;
    HRESULT STDMETHODCALLTYPE BindTo(INetCfgComponent*) override { return Unexpected("BindTo"); }
    HRESULT STDMETHODCALLTYPE UnbindFrom(INetCfgComponent*) override {
        return Unexpected("UnbindFrom");
    }
    HRESULT STDMETHODCALLTYPE SupportsBindingInterface(DWORD, LPCWSTR) override {
        return Unexpected("SupportsBindingInterface");
    }
    HRESULT STDMETHODCALLTYPE IsBoundTo(INetCfgComponent*) override {
        return Unexpected("IsBoundTo");
    }
    HRESULT STDMETHODCALLTYPE IsBindableTo(INetCfgComponent*) override {
        return Unexpected("IsBindableTo");
    }
    HRESULT STDMETHODCALLTYPE MoveBefore(INetCfgBindingPath*, INetCfgBindingPath*) override {
        return Unexpected("MoveBefore");
    }
    HRESULT STDMETHODCALLTYPE MoveAfter(INetCfgBindingPath*, INetCfgBindingPath*) override {
        return Unexpected("MoveAfter");
    }

private:
    std::string id_;
    const ComponentSpec& spec_;
    std::vector<DoublePath*> paths_;
};

// The enumeration's Next has the element type of its interface.
class DoublePathList final : public DoubleEnumeration<IEnumNetCfgBindingPath, DoublePath> {
public:
    using DoubleEnumeration::DoubleEnumeration;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, INetCfgBindingPath** paths,
                                   ULONG* fetched) override {
        return NextElement(count, paths, fetched);
    }
};

// The flags go into the log and do not filter: whatever is passed, the full path list comes back.
HRESULT DoubleBindings::EnumBindingPaths(DWORD flags, IEnumNetCfgBindingPath** paths) {
    Log(Name() + ".EnumBindingPaths(" +
        (flags == EBP_BELOW ? std::string("EBP_BELOW") : std::to_string(flags)) + ")");
    if (!paths) return E_POINTER;
    *paths = nullptr;
    // The out-parameter is already null at this point, as COM callers expect after a failure.
    if (spec_.pathListFails) return E_FAIL;
    // Each call makes a new enumeration with its own position at the first path. It stays in
    // State's objects, so one that was not released is still found by UnbalancedObjects.
    auto* list = state_.Make<DoublePathList>("IEnumNetCfgBindingPath(" + id_ + ")",
                                             IID_IEnumNetCfgBindingPath, paths_);
    list->HandOut();
    *paths = list;
    return S_OK;
}

class DoubleComponent final : public INetCfgComponent, public Counted {
public:
    DoubleComponent(NetCfgComDouble::State& state, ComponentSpec& spec)
        : Counted(state, "component(" + Narrow(spec.id) + ")"), spec_(spec) {
        std::vector<DoublePath*> paths;
        // The loop variable must be a reference: DoublePath keeps a reference to it, and a copy
        // would be gone after the iteration.
        for (PathSpec& path : spec_.paths) paths.push_back(state.Make<DoublePath>(path));
        bindings_ = state.Make<DoubleBindings>(Narrow(spec.id), spec_, std::move(paths));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // A null object skips this branch and gets E_POINTER from OwnInterface.
        if (object && riid == IID_INetCfgComponentBindings) {
            Log(Name() + ".QueryInterface(IID_INetCfgComponentBindings)");
            *object = nullptr;
            if (spec_.noBindingsInterface) return E_NOINTERFACE;
            // The bindings are a separate object with their own count, so the reference is charged
            // to them and not to the component. A missing Release is then reported as
            // "bindings(...)".
            bindings_->HandOut();
            *object = static_cast<INetCfgComponentBindings*>(bindings_);
            return S_OK;
        }
        return OwnInterface(riid, IID_INetCfgComponent, "IID_INetCfgComponent",
                            static_cast<INetCfgComponent*>(this), object);
    }
    COUNTED_IUNKNOWN

    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
        Log(Name() + ".GetId");
        return HandOutString(spec_.id, spec_.idFails, id);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR*) override {
        return Unexpected("GetDisplayName");
    }
    HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR) override {
        return Unexpected("SetDisplayName");
    }
    HRESULT STDMETHODCALLTYPE GetHelpText(LPWSTR*) override { return Unexpected("GetHelpText"); }
    HRESULT STDMETHODCALLTYPE GetCharacteristics(LPDWORD) override {
        return Unexpected("GetCharacteristics");
    }
    HRESULT STDMETHODCALLTYPE GetInstanceGuid(GUID*) override {
        return Unexpected("GetInstanceGuid");
    }
    HRESULT STDMETHODCALLTYPE GetPnpDevNodeId(LPWSTR*) override {
        return Unexpected("GetPnpDevNodeId");
    }
    HRESULT STDMETHODCALLTYPE GetClassGuid(GUID*) override { return Unexpected("GetClassGuid"); }
    HRESULT STDMETHODCALLTYPE GetBindName(LPWSTR*) override { return Unexpected("GetBindName"); }
    HRESULT STDMETHODCALLTYPE GetDeviceStatus(ULONG*) override {
        return Unexpected("GetDeviceStatus");
    }
    HRESULT STDMETHODCALLTYPE OpenParamKey(HKEY*) override { return Unexpected("OpenParamKey"); }
    HRESULT STDMETHODCALLTYPE RaisePropertyUi(HWND, DWORD, IUnknown*) override {
        return Unexpected("RaisePropertyUi");
    }

private:
    ComponentSpec& spec_;
    DoubleBindings* bindings_ = nullptr;
};

class DoubleComponentList final : public DoubleEnumeration<IEnumNetCfgComponent, DoubleComponent> {
public:
    using DoubleEnumeration::DoubleEnumeration;
    HRESULT STDMETHODCALLTYPE Next(ULONG count, INetCfgComponent** components,
                                   ULONG* fetched) override {
        return NextElement(count, components, fetched);
    }
};

class DoubleClass final : public INetCfgClass, public Counted {
public:
    explicit DoubleClass(NetCfgComDouble::State& state) : Counted(state, "INetCfgClass") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return OwnInterface(riid, IID_INetCfgClass, "IID_INetCfgClass",
                            static_cast<INetCfgClass*>(this), object);
    }
    COUNTED_IUNKNOWN

    HRESULT STDMETHODCALLTYPE EnumComponents(IEnumNetCfgComponent** components) override {
        Log(Name() + ".EnumComponents");
        if (!components) return E_POINTER;
        *components = nullptr;
        // Anything but S_OK is returned as arranged, with no list. That includes success codes
        // such as S_FALSE, where the caller is left with a null pointer.
        if (state_.spec.listResult != S_OK) return state_.spec.listResult;
        // The enumeration takes a copy of the component list, in the order of the spec.
        auto* list = state_.Make<DoubleComponentList>("IEnumNetCfgComponent",
                                                      IID_IEnumNetCfgComponent, state_.components);
        list->HandOut();
        *components = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindComponent(LPCWSTR, INetCfgComponent**) override {
        return Unexpected("FindComponent");
    }
};

class DoubleLock final : public INetCfgLock, public Counted {
public:
    explicit DoubleLock(NetCfgComDouble::State& state) : Counted(state, "INetCfgLock") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return OwnInterface(riid, IID_INetCfgLock, "IID_INetCfgLock",
                            static_cast<INetCfgLock*>(this), object);
    }
    COUNTED_IUNKNOWN

    HRESULT STDMETHODCALLTYPE AcquireWriteLock(DWORD timeoutMs, LPCWSTR description,
                                               LPWSTR* holder) override {
        // Timeout and description are logged for the test to check; the call returns at once,
        // however long the timeout.
        Log(Name() + ".AcquireWriteLock(" + std::to_string(timeoutMs) + ", " +
            (description ? Narrow(description) : std::string("NULL")) + ")");
        if (holder) *holder = nullptr;
        // S_FALSE means someone else holds the lock, and then the holder's name is handed out as
        // task memory for the caller to free. With any other result holder stays null.
        if (state_.spec.lockResult == S_FALSE && holder) *holder = TaskMemCopy(L"Another program");
        return state_.spec.lockResult;
    }
    // Succeeds whether or not the lock was acquired; the pairing can be checked in the log.
    HRESULT STDMETHODCALLTYPE ReleaseWriteLock() override {
        Log(Name() + ".ReleaseWriteLock");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsWriteLocked(LPWSTR*) override {
        return Unexpected("IsWriteLocked");
    }
};

class DoubleNetCfg final : public INetCfg, public Counted {
public:
    explicit DoubleNetCfg(NetCfgComDouble::State& state) : Counted(state, "INetCfg") {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object && riid == IID_INetCfgLock) {
            Log(Name() + ".QueryInterface(IID_INetCfgLock)");
            *object = nullptr;
            if (state_.spec.noLockInterface) return E_NOINTERFACE;
            // There is one lock object per double, so its counts add up over all queries for it.
            state_.lock->HandOut();
            *object = static_cast<INetCfgLock*>(state_.lock);
            return S_OK;
        }
        return OwnInterface(riid, IID_INetCfg, "IID_INetCfg", static_cast<INetCfg*>(this), object);
    }
    COUNTED_IUNKNOWN

    HRESULT STDMETHODCALLTYPE Initialize(PVOID reserved) override {
        Log(Name() + (reserved ? ".Initialize(non-NULL)" : ".Initialize(NULL)"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Uninitialize() override {
        Log(Name() + ".Uninitialize");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Apply() override {
        Log(Name() + ".Apply");
        // Kept apart from the log, so the number survives ClearCalls.
        ++state_.applies;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryNetCfgClass(const GUID* deviceClass, REFIID riid,
                                               void** object) override {
        // Logged before any check, so refused requests appear too. The class GUID is compared by
        // value; a null one reads "another class".
        Log(Name() + ".QueryNetCfgClass(" +
            (deviceClass && *deviceClass == GUID_DEVCLASS_NETTRANS ? "GUID_DEVCLASS_NETTRANS"
                                                                   : "another class") +
            ", " + (riid == IID_INetCfgClass ? "IID_INetCfgClass" : "another interface") + ")");
        if (!object) return E_POINTER;
        *object = nullptr;
        if (state_.spec.classResult != S_OK) return state_.spec.classResult;
        // The requested class and interface influence the log line alone; the same class object is
        // handed out for any of them.
        state_.protocolClass->HandOut();
        *object = static_cast<INetCfgClass*>(state_.protocolClass);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override { return Unexpected("Cancel"); }
    HRESULT STDMETHODCALLTYPE EnumComponents(const GUID*, IEnumNetCfgComponent**) override {
        return Unexpected("EnumComponents");
    }
    HRESULT STDMETHODCALLTYPE FindComponent(LPCWSTR, INetCfgComponent**) override {
        return Unexpected("FindComponent");
    }
};

namespace {
// The double that Create serves, in place of a COM registration. The one constructed last wins;
// destroying it leaves none, even if an earlier one still exists.
NetCfgComDouble* g_current = nullptr;
}

NetCfgComDouble::NetCfgComDouble(NetCfgSpec spec) : state_(std::make_unique<State>()) {
    // The spec must be in its final place before any object is made, because the components and
    // paths bind references to its elements.
    state_->spec = std::move(spec);
    state_->netCfg = state_->Make<DoubleNetCfg>();
    state_->lock = state_->Make<DoubleLock>();
    state_->protocolClass = state_->Make<DoubleClass>();
    for (ComponentSpec& component : state_->spec.components)
        state_->components.push_back(state_->Make<DoubleComponent>(component));
    // Set last, so that Create cannot reach a double whose objects are not all there.
    g_current = this;
}

// Destroys every object, whatever its count. Pointers still held by the tested code dangle
// afterwards, and UnbalancedObjects has to be asked before this.
NetCfgComDouble::~NetCfgComDouble() {
    // An older double going away must not unregister a newer one.
    if (g_current == this) g_current = nullptr;
}

HRESULT NetCfgComDouble::Create(INetCfg** netCfg) {
    if (!netCfg) return E_POINTER;
    *netCfg = nullptr;
    // Without a double the result is that of an unregistered class, and there is no log to write
    // to.
    if (!g_current) return REGDB_E_CLASSNOTREG;
    State& state = *g_current->state_;
    // Logged before the arranged result is looked at, so a failed creation is recorded with its
    // apartment as well.
    state.calls.push_back("create INetCfg (" + ApartmentOfThisThread() + ")");
    if (g_current->createResult != S_OK) return g_current->createResult;
    state.netCfg->HandOut();
    *netCfg = state.netCfg;
    return S_OK;
}

const std::vector<std::string>& NetCfgComDouble::Calls() const { return state_->calls; }
// Empties the log only; reference counts, Applies and the paths' enabled state go on.
void NetCfgComDouble::ClearCalls() { state_->calls.clear(); }
int NetCfgComDouble::Applies() const { return state_->applies; }

// Both indexes follow the order of the spec. One out of range throws std::out_of_range.
bool NetCfgComDouble::PathEnabled(std::size_t component, std::size_t path) const {
    return state_->spec.components.at(component).paths.at(path).enabled;
}

// Meaningful once the tested code has let go of everything, since a reference still in use is
// listed like a leak. A component's paths and bindings come before the component itself, as they
// were made first.
std::vector<std::string> NetCfgComDouble::UnbalancedObjects() const {
    std::vector<std::string> unbalanced;
    for (const auto& object : state_->objects)
        if (!object->Balanced()) unbalanced.push_back(object->Counts());
    return unbalanced;
}

// Counts objects, not hand-outs: a lock queried three times adds 1. At zero, an empty
// UnbalancedObjects merely says that nothing was given out.
int NetCfgComDouble::ObjectsHandedOut() const {
    int count = 0;
    for (const auto& object : state_->objects) count += object->EverHandedOut() ? 1 : 0;
    return count;
}

}  // namespace wintest
