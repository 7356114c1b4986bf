// SPDX-License-Identifier: BSD-3-Clause
#include "binding_store_double.h"

#include <algorithm>

using namespace capbridge;

namespace netcfgtest {
namespace {

// Counts itself in the store for as long as it lives.
class Counted {
public:
    // Adds one under the kind's name; the map starts a kind it has not seen at zero.
    Counted(BindingStoreDouble& store, const char* kind) : store_(store), kind_(kind) {
        ++store_.handedOut[kind_];
    }
    ~Counted() { ++store_.released[kind_]; }
    // A copy would be counted on release but not when handed out, which would upset the balance,
    // so copying is ruled out.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

protected:
    // A reference, so the store has to outlive the objects it hands out.
    BindingStoreDouble& store_;

private:
    const char* kind_;
};

class PathObject final : public BindingPath, Counted {
public:
    PathObject(BindingStoreDouble& store, std::size_t c, std::size_t p)
        : Counted(store, "path"), c_(c), p_(p) {}
    std::optional<std::string> Token() override { return Data().token; }
    bool IsEnabled() override { return Data().enabled; }
    // The flag changes at once, without waiting for Commit, and the event is logged even if the
    // flag already had that value. Both the component's ID and the token are dereferenced, so
    // neither may be absent when a path is switched.
    bool SetEnabled(bool enabled) override {
        Data().enabled = enabled;
        store_.events.push_back(std::string(enabled ? "enable " : "disable ") +
                                *store_.components[c_].id + " " + *Data().token);
        return true;
    }

private:
    // Looks the path up by index on each call, so a test's edits to the store are seen and no
    // reference is kept into a vector that may reallocate.
    PathDouble& Data() { return store_.components[c_].paths[p_]; }
    std::size_t c_, p_;
};

class PathListObject final : public BindingPathList, Counted {
public:
    PathListObject(BindingStoreDouble& store, std::size_t c) : Counted(store, "paths"), c_(c) {}
    std::unique_ptr<BindingPath> Next() override {
        // The null result is what ends a walk; the list itself holds only a position.
        if (next_ >= store_.components[c_].paths.size()) return nullptr;
        return std::make_unique<PathObject>(store_, c_, next_++);
    }

private:
    std::size_t c_;
    std::size_t next_ = 0;
};

class ComponentObject final : public ProtocolComponent, Counted {
public:
    ComponentObject(BindingStoreDouble& store, std::size_t c) : Counted(store, "component"), c_(c) {}
    std::optional<std::string> Id() override { return store_.components[c_].id; }
    std::unique_ptr<BindingPathList> ListPathsBelow() override {
        // Null stands for a component without a bindings interface, and nothing is added to the
        // "paths" count.
        if (!store_.components[c_].offersBindings) return nullptr;
        return std::make_unique<PathListObject>(store_, c_);
    }

private:
    std::size_t c_;
};

class ComponentListObject final : public ProtocolComponentList, Counted {
public:
    explicit ComponentListObject(BindingStoreDouble& store) : Counted(store, "components") {}
    std::unique_ptr<ProtocolComponent> Next() override {
        if (next_ >= store_.components.size()) return nullptr;
        return std::make_unique<ComponentObject>(store_, next_++);
    }

private:
    std::size_t next_ = 0;
};

class SessionObject final : public BindingSession, Counted {
public:
    explicit SessionObject(BindingStoreDouble& store) : Counted(store, "session") {}
    // This body runs before the Counted base is destroyed, so the session still counts itself as
    // alive; the 1 taken off is the session. With everything else released, Alive() is 1 and 0 is
    // stored.
    ~SessionObject() override {
        store_.aliveAtClose = store_.Alive() - 1;
        store_.events.push_back("close");
    }
    bool LockForWriting(std::uint32_t timeoutMs, const char* clientDescription) override {
        // Logged before the answer is known, so a refused lock leaves the same event as a granted
        // one.
        store_.events.push_back("lock " + std::to_string(timeoutMs) + " " + clientDescription);
        return store_.grantLock;
    }
    bool Initialize() override {
        store_.events.push_back("initialize");
        return true;
    }
    std::unique_ptr<ProtocolComponentList> ListProtocolComponents() override {
        store_.events.push_back("list");
        if (store_.failClassListing) return nullptr;
        return std::make_unique<ComponentListObject>(store_);
    }
    bool Commit() override {
        // Only leaves a mark in the event list, since SetEnabled has already changed the flag.
        store_.events.push_back("commit");
        return true;
    }
};

}  // namespace

std::unique_ptr<BindingSession> BindingStoreDouble::Open() {
    // Comes before the failure check, so a failed open still shows as an attempt.
    events.push_back("open");
    if (failOpen) return nullptr;
    return std::make_unique<SessionObject>(*this);
}

int BindingStoreDouble::Alive() const {
    int alive = 0;
    for (const auto& [kind, count] : handedOut) {
        // A kind has no entry in released until its first object goes, and that counts as zero.
        // With one session and three paths handed out and three paths released, the result is 1.
        auto found = released.find(kind);
        alive += count - (found == released.end() ? 0 : found->second);
    }
    return alive;
}

int BindingStoreDouble::Count(const std::string& event) const {
    // Compares whole texts, so "disable" alone matches nothing; Changes looks at the start of the
    // text instead.
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

std::vector<std::string> BindingStoreDouble::Changes() const {
    std::vector<std::string> changes;
    for (const auto& event : events)
        if (event.rfind("enable ", 0) == 0 || event.rfind("disable ", 0) == 0)
            changes.push_back(event);
    return changes;
}

// Writes to the flags directly and logs nothing, so Changes() afterwards holds only what a walk
// did. Paths to other adapters are set as well.
void BindingStoreDouble::SetAll(bool enabled) {
    for (auto& component : components)
        for (auto& path : component.paths) path.enabled = enabled;
}

}  // namespace netcfgtest
