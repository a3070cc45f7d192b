#pragma once

// Runs code so that a hardware fault or an escaping C++ exception on the calling thread comes
// back as an exception code instead of ending the process. Each thread has its own guard;
// guards nest. The signal handlers are installed once, at the first guarded call, and hand a
// fault outside any guard to whatever handler was there before.
//
// A fault leaves the guarded code where it stopped: destructors of its frames do not run, so
// guard code that owns nothing across the call that may fault.

#include <cstdint>
#include <utility>

namespace platform::guard {

// The codes, with the values the callers' event texts carry.
inline constexpr uint32_t kNoException = 0;
inline constexpr uint32_t kAccessViolation = 0xC0000005u;      // SIGSEGV, SIGBUS
inline constexpr uint32_t kIntegerDivideByZero = 0xC0000094u;  // SIGFPE
inline constexpr uint32_t kIllegalInstruction = 0xC000001Du;   // SIGILL
inline constexpr uint32_t kCppException = 0xE06D7363u;         // any C++ exception

// Calls body(argument) under the calling thread's guard; kNoException when it returned.
uint32_t RunGuarded(void (*body)(void*), void* argument) noexcept;

// The same for any callable.
template <typename Body>
uint32_t Guarded(Body&& body) noexcept {
    auto call = [&body] { body(); };  // an object, whether body is a function or a lambda
    auto trampoline = [](void* argument) { (*static_cast<decltype(call)*>(argument))(); };
    return RunGuarded(trampoline, &call);
}

}  // namespace platform::guard
