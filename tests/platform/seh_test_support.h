// A translator for tests: throws what it was given as a StructuredError.
#pragma once

#include <vector>

#include "qdplatform/windows.h"

namespace qdtest {

struct StructuredError {
    unsigned code;
    DWORD flags;
    std::vector<ULONG_PTR> information;
    bool hadContext;
};

inline void throwingTranslator(unsigned code, EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    throw StructuredError{code, record.ExceptionFlags,
                          std::vector<ULONG_PTR>(record.ExceptionInformation,
                                                 record.ExceptionInformation + record.NumberParameters),
                          pointers->ContextRecord != nullptr};
}

// Installs a translator for the scope and puts the previous one back.
class TranslatorScope {
  public:
    explicit TranslatorScope(_se_translator_function translator = throwingTranslator)
        : previous_(_set_se_translator(translator)) {}
    ~TranslatorScope() { _set_se_translator(previous_); }
    TranslatorScope(const TranslatorScope&) = delete;
    TranslatorScope& operator=(const TranslatorScope&) = delete;

  private:
    _se_translator_function previous_;
};

struct DestructionWitness {
    int* destroyed;
    ~DestructionWitness() { ++*destroyed; }
};

}  // namespace qdtest
