// SPDX-License-Identifier: BSD-3-Clause
// The one way out of the library: every export, and the capture loop's handler
// that libpcap calls, runs its body through Guarded. Nothing thrown inside
// (a lock the system refuses, memory that runs out, a host consumer that
// throws) may unwind through the host's C, C# or Python frames or through
// libpcap's; the call ends with its failure result instead.
#ifndef CAPBRIDGE_EXPORT_GUARD_H
#define CAPBRIDGE_EXPORT_GUARD_H

#include <type_traits>

namespace capbridge {

// body() on success; on any exception 0, NULL, or nothing for a void body,
// which is each export's failure result.
template <typename Body>
auto Guarded(Body&& body) noexcept -> std::invoke_result_t<Body> {
    using Result = std::invoke_result_t<Body>;
    try {
        return body();
    } catch (...) {
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
}

}  // namespace capbridge

#endif
