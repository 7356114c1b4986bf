// SPDX-License-Identifier: BSD-3-Clause
// Off Windows there is no network configuration object to open.
#include "netcfg/binding_store.h"

namespace capbridge {
namespace {

class NoBindingStore final : public BindingStore {
public:
    std::unique_ptr<BindingSession> Open() override { return nullptr; }
};

}  // namespace

BindingStore& DefaultBindingStore() {
    static NoBindingStore store;  // stateless, so safe to share across threads
    return store;
}

}  // namespace capbridge
