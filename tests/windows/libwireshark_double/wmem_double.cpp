// SPDX-License-Identifier: GPL-2.0-or-later
// wmem's allocations, in libwireshark.dll up to Wireshark 3.4 and in
// libwsutil.dll from 3.6 on, so both doubles carry them. Blocks live until the
// process ends.
#include <memory>
#include <string>
#include <vector>

#include <epan/wmem_scopes.h>

#include "libwireshark_double.h"

namespace {

void* allocate(const char* what, wmem_allocator_t* allocator, size_t size) {
    static std::vector<std::unique_ptr<unsigned char[]>> blocks;
    const char* scope = allocator == wmem_packet_scope() ? "packet scope" : "other scope";
    wsdouble_record((std::string(what) + " " + scope + " " + std::to_string(size)).c_str());
    blocks.emplace_back(new unsigned char[size ? size : 1]());
    return blocks.back().get();
}

}  // namespace

void* wmem_alloc(wmem_allocator_t* allocator, const size_t size) {
    return allocate("wmem_alloc", allocator, size);
}

void* wmem_alloc0(wmem_allocator_t* allocator, const size_t size) {
    return allocate("wmem_alloc0", allocator, size);
}
