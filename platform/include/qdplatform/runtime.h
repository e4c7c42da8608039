// Structured exceptions and the run time's hooks: a translator per thread that turns structured
// exceptions (raised, or real faults: access violations, integer division by zero) into C++
// exceptions where they happen, RaiseException, and a module's own new-handler.
#pragma once

#include "qdplatform/types.h"

#define EXCEPTION_NONCONTINUABLE 0x1
#define EXCEPTION_MAXIMUM_PARAMETERS 15

#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_ARRAY_BOUNDS_EXCEEDED 0xC000008Cu
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_BREAKPOINT 0x80000003u

// The machine state at the exception; opaque (here it is the thread's ucontext_t).
struct CONTEXT;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    PVOID ExceptionAddress;
    DWORD NumberParameters;
    // Access violations: [0] 0 read, 1 write; [1] the address.
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

// Called on the thread where the structured exception happens; it is expected to throw. If it
// returns, the exception stays unhandled.
using _se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* pointers);

// Per thread: installs the translator for the calling thread and returns the one it replaces.
// Real faults are translated only on threads that have a translator; on other threads the signal
// goes to whatever handler the process had before. Breakpoints are never translated.
QD_API _se_translator_function _set_se_translator(_se_translator_function translator);

// Calls the calling thread's translator. Without one (or if it returns) the exception is unhandled
// and the process ends. A breakpoint is not offered to the translator: it raises SIGTRAP.
QD_API void RaiseException(DWORD code, DWORD flags, DWORD numberOfArguments, const ULONG_PTR* arguments);

// The module's new-handler: called when the module's operator new cannot get memory; nonzero means
// try again, zero means fail as usual. Module-local: it is defined by qdplatform/module_new.h, which
// exactly one source file of the module includes, and applies only to that module's allocations.
using _PNH = int (*)(std::size_t size);
extern "C" __attribute__((visibility("hidden"))) _PNH _set_new_handler(_PNH handler);
