// SPDX-License-Identifier: BSD-3-Clause
// An in-memory network configuration for the binding walks, filled per test:
// protocol components in the order given, each with binding paths (token and
// enabled flag). It records every call that matters in order, and counts each
// object it hands out and each release.
#ifndef TESTS_NETCFG_BINDING_STORE_DOUBLE_H
#define TESTS_NETCFG_BINDING_STORE_DOUBLE_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "netcfg/binding_store.h"

namespace netcfgtest {

struct PathDouble {
    std::optional<std::string> token;  // none: the token cannot be had
    bool enabled = true;
};

struct ComponentDouble {
    std::optional<std::string> id;  // none: the ID cannot be had
    std::vector<PathDouble> paths;
    bool offersBindings = true;
};

class BindingStoreDouble final : public capbridge::BindingStore {
public:
    explicit BindingStoreDouble(std::vector<ComponentDouble> components = {})
        : components(std::move(components)) {}

    std::unique_ptr<capbridge::BindingSession> Open() override;

    std::vector<ComponentDouble> components;
    bool failOpen = false;
    bool grantLock = true;
    bool failClassListing = false;

    // "open", "lock 5000 DisableALL", "initialize", "list", "disable <id> <token>",
    // "enable <id> <token>", "commit", "close".
    std::vector<std::string> events;
    // Objects of each kind ("session", "components", "component", "paths",
    // "path") handed out and released.
    std::map<std::string, int> handedOut;
    std::map<std::string, int> released;
    // Objects other than the session still alive when a session closed; -1
    // before any close.
    int aliveAtClose = -1;

    int Alive() const;
    int Count(const std::string& event) const;
    std::vector<std::string> Changes() const;  // the enable and disable events
    void SetAll(bool enabled);
};

}  // namespace netcfgtest

#endif
