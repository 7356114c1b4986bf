// SPDX-License-Identifier: BSD-3-Clause
// Test helpers for lists of component-ID texts.
#ifndef TESTS_NETCFG_LIST_CONTENTS_H
#define TESTS_NETCFG_LIST_CONTENTS_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listlock/listlock.h"

namespace netcfgtest {

inline std::vector<std::string> ListContents(ListHandle list) {
    std::vector<std::string> items;
    for (ListWalk walk(list); walk.HasNext(); walk.Next())
        items.emplace_back(static_cast<const char*>(walk.Data()));
    return items;
}

// A list of texts owned by the test; items and list released at scope end.
class OwnedTextList {
public:
    OwnedTextList() : list_(LinkedListCreate()) {}
    ~OwnedTextList() {
        for (ListWalk walk(list_.get()); walk.HasNext(); walk.Next()) walk.DeleteData();
    }
    ListHandle Get() const { return list_.get(); }
    void Add(const std::string& text) {
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        LinkedListAppend(list_.get(), copy);
    }

private:
    UniqueList list_;
};

}  // namespace netcfgtest

#endif
