#include "platform/guard/FaultGuard.h"

#include <setjmp.h>
#include <signal.h>

#include <mutex>

namespace platform::guard {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];

// The innermost guard of this thread. Set before the guarded call, so that reading it in the
// handler never allocates the thread's storage.
struct Frame {
    sigjmp_buf jump;
    volatile sig_atomic_t code = 0;
};
thread_local Frame* current = nullptr;

uint32_t CodeOf(int signal) {
    switch (signal) {
        case SIGFPE:
            return kIntegerDivideByZero;
        case SIGILL:
            return kIllegalInstruction;
        default:
            return kAccessViolation;
    }
}

void Chain(int signal, siginfo_t* info, void* context) {
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (kSignals[i] != signal) continue;
        const struct sigaction& before = previous[i];
        if (before.sa_flags & SA_SIGINFO) {
            if (before.sa_sigaction != nullptr) return before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            return before.sa_handler(signal);
        }
        // Default action: put it back; the faulting instruction runs again and ends the process.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        if (info == nullptr || info->si_code <= 0) raise(signal);  // sent, not a fault
        return;
    }
}

void OnFault(int signal, siginfo_t* info, void* context) {
    Frame* frame = current;
    if (frame == nullptr) return Chain(signal, info, context);
    frame->code = static_cast<sig_atomic_t>(CodeOf(signal));
    siglongjmp(frame->jump, 1);
}

void InstallOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
            struct sigaction action {};
            action.sa_sigaction = OnFault;
            action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(kSignals[i], &action, &previous[i]);
        }
    });
}

}  // namespace

uint32_t RunGuarded(void (*body)(void*), void* argument) noexcept {
    InstallOnce();
    Frame frame;
    Frame* const outer = current;
    current = &frame;
    uint32_t code = kNoException;
    // The mask is saved so that a fault leaves the signal unblocked for the next one.
    if (sigsetjmp(frame.jump, 1) == 0) {
        try {
            body(argument);
        } catch (...) {
            code = kCppException;
        }
    } else {
        code = static_cast<uint32_t>(frame.code);
    }
    current = outer;
    return code;
}

}  // namespace platform::guard
