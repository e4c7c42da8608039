// Structured exceptions (access violations, divisions by zero, ...) turned into C++ exceptions, so that they
// unwind like any other failure and reach the export boundary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qdplatform/windows.h"

namespace SEH {

class SE_Exception {
  public:
    explicit SE_Exception(std::uint32_t code) noexcept : code_(code) {}
    virtual ~SE_Exception();
    // A new string owned by the caller.
    virtual std::unique_ptr<std::string> description() const;

    std::uint32_t code() const noexcept { return code_; }

  private:
    std::uint32_t code_;
};

class SE_AccessViolation : public SE_Exception {
  public:
    SE_AccessViolation() noexcept : SE_Exception(EXCEPTION_ACCESS_VIOLATION) {}
    std::unique_ptr<std::string> description() const override;
};

class SE_IntDivideByZero : public SE_Exception {
  public:
    SE_IntDivideByZero() noexcept : SE_Exception(EXCEPTION_INT_DIVIDE_BY_ZERO) {}
    std::unique_ptr<std::string> description() const override;
};

class SE_FltDivideByZero : public SE_Exception {
  public:
    SE_FltDivideByZero() noexcept : SE_Exception(EXCEPTION_FLT_DIVIDE_BY_ZERO) {}
    std::unique_ptr<std::string> description() const override;
};

class SE_Breakpoint : public SE_Exception {
  public:
    SE_Breakpoint() noexcept : SE_Exception(EXCEPTION_BREAKPOINT) {}
    std::unique_ptr<std::string> description() const override;
};

}  // namespace SEH

// The translator: throws the exception of the SEH family that matches the code. The exception pointers record
// is not looked at.
[[noreturn]] void translateStructuredException(unsigned int code, EXCEPTION_POINTERS* pointers);

// The translator that was in force before the filter object installed its own.
extern _se_translator_function previousTranslator;
