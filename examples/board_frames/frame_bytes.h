// SPDX-License-Identifier: BSD-3-Clause
// The byte strings the frame builders work in.
#ifndef BOARDFRAMES_FRAME_BYTES_H
#define BOARDFRAMES_FRAME_BYTES_H

#include <cstddef>
#include <cstring>

#include "adapter_header.h"

namespace boardframes {

using Bytes = oaiformat::Bytes;

// Appends bytes (written out by hand: GCC 12 misreads vector::insert of a
// small array as out of bounds).
inline void Append(Bytes& out, const void* data, size_t size) {
    if (size == 0) return;
    const size_t old = out.size();
    out.resize(old + size);
    std::memcpy(out.data() + old, data, size);
}

inline void Append(Bytes& out, const Bytes& more) { Append(out, more.data(), more.size()); }

}  // namespace boardframes

#endif
