// SPDX-License-Identifier: BSD-3-Clause
#include "netcfg/binding_walks.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace capbridge {
namespace {

// Milliseconds to wait for the write lock; the walk goes on even when the wait ends without it.
constexpr std::uint32_t kLockWaitMs = 5000;
constexpr const char* kClientDescription = "DisableALL";

// For "X->Y->Z" the last '>' is at index 5, so the result is "Z". A token ending in '>' gives an
// empty view. The view points into the token's text, which must outlive it.
std::string_view LastElement(std::string_view token) {
    const std::size_t cut = token.rfind('>');
    return cut == std::string_view::npos ? token : token.substr(cut + 1);
}

// List items are released with free(), so the copy is a malloc block.
void AppendCopy(ListHandle list, const std::string& text) {
    if (!list) return;
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    // When memory runs out this ID is left out of the list and the walk carries on.
    if (!copy) return;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    LinkedListAppend(list, copy);
}

bool ListHolds(ListHandle list, const std::string& text) {
    for (ListWalk walk(list); walk.HasNext(); walk.Next()) {
        const auto* item = static_cast<const char*>(walk.Data());
        if (item && text == item) return true;
    }
    return false;
}

// Opens, locks and initialises the store, calls onMatch(session, componentId,
// path) for every matching path, and closes the store. Every object the store
// hands out goes out of scope as soon as the walk is past it, and all of them
// before the session closes.
template <typename OnMatch>
int32_t WalkBindingsToDevice(BindingStore& store, const char* deviceInstanceId, bool skipIPv6,
                             OnMatch onMatch) {
    // Declared before the other objects so that it is destroyed after them, on the early return
    // below as well.
    std::unique_ptr<BindingSession> session = store.Open();
    if (!session) return 1;
    // The lock is asked for before Initialize because INetCfg needs it held by then if changes are
    // to be applied.
    session->LockForWriting(kLockWaitMs, kClientDescription);
    session->Initialize();
    std::unique_ptr<ProtocolComponentList> components = session->ListProtocolComponents();
    if (!components) return 1;
    while (std::unique_ptr<ProtocolComponent> component = components->Next()) {
        const std::optional<std::string> componentId = component->Id();
        // Without an ID the component can be neither filtered nor recorded, so its paths are not
        // even listed.
        if (!componentId) continue;
        if (skipIPv6 && *componentId == kIPv6ComponentId) continue;
        std::unique_ptr<BindingPathList> paths = component->ListPathsBelow();
        if (!paths) continue;
        while (std::unique_ptr<BindingPath> path = paths->Next()) {
            const std::optional<std::string> token = path->Token();
            // A null ID must be caught here, since comparing a string_view with a null pointer is
            // undefined.
            if (!token || !deviceInstanceId) continue;
            // The match is exact and case-sensitive. An empty ID, as when no control set was
            // found, matches only a token whose last element is empty.
            if (LastElement(*token) == deviceInstanceId) onMatch(*session, *componentId, *path);
        }
    }
    components.reset();  // the enumeration goes before the configuration closes
    return 1;
}

}  // namespace

int32_t DisableBindingsToDevice(BindingStore& store, const char* deviceInstanceId,
                                ListHandle recording, int32_t skipIPv6) {
    return WalkBindingsToDevice(
        store, deviceInstanceId, skipIPv6 == 1,
        [recording](BindingSession& session, const std::string& componentId, BindingPath& path) {
            // The state has to be read before the path is switched off, or nothing would ever be
            // recorded. A component with two enabled paths is appended twice, which does not
            // affect the lookup on restore.
            if (recording && path.IsEnabled()) AppendCopy(recording, componentId);
            path.SetEnabled(false);
            session.Commit();
        });
}

int32_t RestoreBindingsToDevice(BindingStore& store, const char* deviceInstanceId,
                                ListHandle recorded) {
    return WalkBindingsToDevice(
        store, deviceInstanceId, false,
        [recorded](BindingSession& session, const std::string& componentId, BindingPath& path) {
            // A null list lets every component through, while an empty one lets none through. The
            // choice is made per component, so all matching paths of a listed component are
            // enabled.
            if (recorded && !ListHolds(recorded, componentId)) return;
            path.SetEnabled(true);
            session.Commit();
        });
}

int32_t CollectBindingsToDevice(BindingStore& store, const char* deviceInstanceId,
                                ListHandle list) {
    return WalkBindingsToDevice(
        store, deviceInstanceId, false,
        [list](BindingSession&, const std::string& componentId, BindingPath& path) {
            if (path.IsEnabled()) AppendCopy(list, componentId);
        });
}

}  // namespace capbridge
