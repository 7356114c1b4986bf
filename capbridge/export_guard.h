// SPDX-License-Identifier: BSD-3-Clause
// The one way out of the library: every export, and the capture loop's handler
// that libpcap calls, runs its body through Guarded. Nothing thrown inside
// (a lock the system refuses, memory that runs out, a host consumer that
// throws) may unwind through the host's C, C# or Python frames or through
// libpcap's; the call ends with its failure result instead.
//
// A consumer that ends its thread (pthread_exit; Python does so at exit to a
// daemon thread waiting inside a ctypes callback) unwinds the capturing
// thread with glibc's forced unwind, which must not be stopped: a handler that
// swallows it aborts the process. Guarded lets it through, so the exports on
// its way are not noexcept (see CAPBRIDGE_NOEXCEPT), and what the library
// holds on that way is released by destructors.
#ifndef CAPBRIDGE_EXPORT_GUARD_H
#define CAPBRIDGE_EXPORT_GUARD_H

#include <cstdlib>
#include <exception>
#include <type_traits>

namespace capbridge {

// body() on success; on any exception 0, NULL, or nothing for a void body,
// which is each export's failure result.
template <typename Body>
auto Guarded(Body&& body) -> std::invoke_result_t<Body> {
    using Result = std::invoke_result_t<Body>;
    try {
        return body();
    } catch (...) {
#if defined(__GLIBC__)
        // Only a C++ exception has an exception_ptr; the forced unwind (like
        // another language's exception) goes on to the frames it is for. A
        // handler of abi::__forced_unwind& would tell it too, but binds a
        // reference to no object, which UBSan reports.
        if (!std::current_exception()) throw;
#endif
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
}

}  // namespace capbridge

#endif
