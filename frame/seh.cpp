/*
 * The translator throws one of a small family by value. All derive from SE_Exception, so a single
 * handler for the base catches them, and the virtual description() still gives the text of the
 * actual kind when caught by reference.
 */
#include "frame/seh.h"

namespace SEH {

SE_Exception::~SE_Exception() = default;

std::unique_ptr<std::string> SE_Exception::description() const {
    return std::make_unique<std::string>("Unknown Exception");
}

std::unique_ptr<std::string> SE_AccessViolation::description() const {
    return std::make_unique<std::string>("Access Violation");
}

std::unique_ptr<std::string> SE_IntDivideByZero::description() const {
    return std::make_unique<std::string>("Integer div. by 0");
}

std::unique_ptr<std::string> SE_FltDivideByZero::description() const {
    return std::make_unique<std::string>("Float div. by 0");
}

std::unique_ptr<std::string> SE_Breakpoint::description() const {
    return std::make_unique<std::string>("Breakpoint");
}

}  // namespace SEH

// Set by the filter's constructor and reinstalled by its destructor; ScopedTranslator saves its
// own previous translator separately.
_se_translator_function previousTranslator = nullptr;

void translateStructuredException(unsigned int code, EXCEPTION_POINTERS* /*pointers*/) {
    switch (code) {
        case EXCEPTION_BREAKPOINT:
            throw SEH::SE_Breakpoint();
        case EXCEPTION_ACCESS_VIOLATION:
            throw SEH::SE_AccessViolation();
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
            throw SEH::SE_FltDivideByZero();
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            throw SEH::SE_IntDivideByZero();
        default:
            // Codes without a class of their own, such as an integer overflow, remain readable
            // through code().
            throw SEH::SE_Exception(code);
    }
}
