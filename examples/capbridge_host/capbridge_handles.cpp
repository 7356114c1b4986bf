// SPDX-License-Identifier: BSD-3-Clause
#include "capbridge_handles.h"

#include <cstdlib>
#include <cstring>

namespace host {

InterfaceList::InterfaceList(Kind kind) {
    entries_ = kind == Kind::kBoards ? GetListOfQAVRNDISDevices(&count_) : GetListOfLumenvaleInterfaces(&count_);
}

InterfaceList::~InterfaceList() {
    if (!entries_) return;
    for (int32_t i = 0; i < count_; ++i) std::free(entries_[i].name);
    std::free(entries_);
}

const InterfaceEntry* InterfaceList::Find(const std::string& name) const {
    for (int32_t i = 0; i < size(); ++i) {
        // An entry whose record could not be made has no name; it is no use.
        if (entries_[i].name == nullptr) continue;
        if (name.empty() || name == entries_[i].name) return &entries_[i];
    }
    return nullptr;
}

SwitchedOffBindings::SwitchedOffBindings(const InterfaceEntry& entry, bool keepIpv6)
    : entry_(entry),
      ok_((keepIpv6 ? DisableAllServicesOnInterfaceExceptIPV6(&entry) : DisableAllServicesOnInterface(&entry)) == 1) {}

}  // namespace host
