// Real faults as structured exceptions: SIGSEGV and SIGBUS become access violations, SIGFPE the
// arithmetic codes, on threads that have a translator. The translator throws out of the handler,
// so the handler runs with SA_NODEFER (the signal is never left blocked) and the code between the
// fault and the catch is built with -fnon-call-exceptions. On other threads, and for signals sent
// rather than caused by a fault, the handler the process had before takes the signal.
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>

#include <mutex>

#include "runtime/structured_exception.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE};

struct sigaction g_previous[NSIG];

DWORD codeFor(int signal, const siginfo_t* info) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            return EXCEPTION_ACCESS_VIOLATION;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV:
                    return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV:
                    return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND:
                    return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES:
                    return EXCEPTION_FLT_INEXACT_RESULT;
                case FPE_FLTINV:
                    return EXCEPTION_FLT_INVALID_OPERATION;
                case FPE_FLTSUB:
                    return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

PVOID faultAddress([[maybe_unused]] const siginfo_t* info, void* context) {
#if defined(__x86_64__)
    return reinterpret_cast<PVOID>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<PVOID>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return info->si_addr;
#endif
}

ULONG_PTR accessKind(void* context) {
#if defined(__x86_64__)
    // Page-fault error code: bit 1 set for a write.
    return (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 0x2) != 0 ? 1 : 0;
#else
    (void)context;
    return 0;
#endif
}

void passOn(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = g_previous[signal];
    bool fromFault = info != nullptr && info->si_code > 0;
    if ((previous.sa_flags & SA_SIGINFO) != 0
            ? previous.sa_sigaction == nullptr
            : previous.sa_handler == SIG_DFL || (previous.sa_handler == SIG_IGN && fromFault)) {
        // The default action: the process ends with this signal.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
        return;
    }
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) return;
    // Run it the way the kernel would have: with its mask, and its own signal blocked unless it
    // asked otherwise.
    sigset_t mask = previous.sa_mask;
    if ((previous.sa_flags & SA_NODEFER) == 0) sigaddset(&mask, signal);
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &mask, &saved);
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(signal, info, context);
    } else {
        previous.sa_handler(signal);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void onFault(int signal, siginfo_t* info, void* context) {
    _se_translator_function translator = qd::currentTranslator();
    DWORD code = info != nullptr && info->si_code > 0 ? codeFor(signal, info) : 0;
    if (translator != nullptr && code != 0) {
        EXCEPTION_RECORD record{};
        record.ExceptionCode = code;
        record.ExceptionAddress = faultAddress(info, context);
        if (code == EXCEPTION_ACCESS_VIOLATION) {
            record.NumberParameters = 2;
            record.ExceptionInformation[0] = accessKind(context);
            record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
        }
        EXCEPTION_POINTERS pointers{&record, static_cast<CONTEXT*>(context)};
        translator(code, &pointers);
        // A translator that returns leaves the fault unhandled.
    }
    passOn(signal, info, context);
}

}  // namespace

namespace qd {

void installFaultHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals) sigaction(signal, &action, &g_previous[signal]);
    });
}

}  // namespace qd
