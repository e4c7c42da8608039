// What the parts of the structured-exception emulation share.
#pragma once

#include "qdplatform/runtime.h"

namespace qd {

// The calling thread's translator; safe to read from a signal handler.
_se_translator_function currentTranslator() noexcept;

// Installs the fault handlers once per process, keeping the handlers they replace.
void installFaultHandlers();

// Ends the process the way an unhandled structured exception does.
[[noreturn]] void terminateUnhandled(DWORD code) noexcept;

}  // namespace qd
