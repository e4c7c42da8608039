// The per-thread translator slot.
#include "runtime/structured_exception.h"

namespace {

// Initial-exec: read by the fault handler, where a lazily allocated TLS block could not be made.
thread_local _se_translator_function t_translator __attribute__((tls_model("initial-exec"))) = nullptr;

}  // namespace

namespace qd {

_se_translator_function currentTranslator() noexcept {
    return t_translator;
}

}  // namespace qd

QD_API _se_translator_function _set_se_translator(_se_translator_function translator) {
    // Only processes that use translators get the fault handlers.
    if (translator != nullptr) qd::installFaultHandlers();
    _se_translator_function previous = t_translator;
    t_translator = translator;
    return previous;
}
