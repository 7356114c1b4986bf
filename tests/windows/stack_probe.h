// SPDX-License-Identifier: BSD-3-Clause
// Calls a function through the pointer type it was given and measures how far
// the stack pointer moved across the call. On i686 a callee that pops its own
// arguments (stdcall) behind a caller that pops them too (cdecl), or the other
// way round, leaves it moved; x86_64 has one convention, where it never
// moves. Reliable only in code compiled with -maccumulate-outgoing-args, where
// the caller itself keeps the stack pointer fixed around calls.
#ifndef CAPBRIDGE_TESTS_WINDOWS_STACK_PROBE_H
#define CAPBRIDGE_TESTS_WINDOWS_STACK_PROBE_H

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace wintest {

inline uintptr_t StackPointer() {
    uintptr_t pointer;
#if defined(__i386__)
    asm volatile("movl %%esp, %0" : "=r"(pointer)::"memory");
#else
    asm volatile("movq %%rsp, %0" : "=r"(pointer)::"memory");
#endif
    return pointer;
}

class StackProbe {
public:
    template <typename Function, typename... Args>
    auto Call(const char* name, Function function, Args... args) {
        const uintptr_t before = StackPointer();
        if constexpr (std::is_void_v<decltype(function(args...))>) {
            function(args...);
            Check(name, before, StackPointer());
        } else {
            auto result = function(args...);
            Check(name, before, StackPointer());
            return result;
        }
    }

    // One line per call that moved the stack pointer; empty when none did.
    const std::string& Moves() const { return moves_; }

private:
    void Check(const char* name, uintptr_t before, uintptr_t after) {
        if (before != after)
            moves_ += std::string(name) + " moved the stack pointer by " +
                      std::to_string(static_cast<intptr_t>(after - before)) + " bytes\n";
    }
    std::string moves_;
};

}  // namespace wintest

#endif
