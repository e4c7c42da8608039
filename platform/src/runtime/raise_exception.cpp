// RaiseException: the structured exception is offered to the calling thread's translator from
// ordinary code.
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/structured_exception.h"

namespace qd {

void terminateUnhandled(DWORD code) noexcept {
    char message[64];
    int n =
        std::snprintf(message, sizeof message, "unhandled exception 0x%08X\n", static_cast<unsigned>(code));
    if (n > 0) {
        ssize_t written = write(STDERR_FILENO, message, static_cast<std::size_t>(n));
        (void)written;
    }
    std::abort();
}

}  // namespace qd

QD_API void RaiseException(DWORD code, DWORD flags, DWORD numberOfArguments, const ULONG_PTR* arguments) {
    if (code == EXCEPTION_BREAKPOINT) {
        // Left to a debugger, or to the default action; a handler that returns continues here.
        raise(SIGTRAP);
        return;
    }
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionFlags = flags & EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = __builtin_return_address(0);
    if (arguments != nullptr) {
        record.NumberParameters = std::min<DWORD>(numberOfArguments, EXCEPTION_MAXIMUM_PARAMETERS);
        std::copy(arguments, arguments + record.NumberParameters, record.ExceptionInformation);
    }
    ucontext_t context;
    getcontext(&context);
    EXCEPTION_POINTERS pointers{&record, reinterpret_cast<CONTEXT*>(&context)};
    if (_se_translator_function translator = qd::currentTranslator()) translator(code, &pointers);
    qd::terminateUnhandled(code);
}
