// Puts the structured-exception translator in force on the calling thread for one exported call and
// reinstalls the one it replaced when the call returns, so calls on any thread are covered and no thread
// keeps a translator into the library once it is unloaded.
#pragma once

#include "frame/seh.h"

class ScopedTranslator {
  public:
    ScopedTranslator() noexcept : previous_(_set_se_translator(translateStructuredException)) {}
    ~ScopedTranslator() { _set_se_translator(previous_); }
    ScopedTranslator(const ScopedTranslator&) = delete;
    ScopedTranslator& operator=(const ScopedTranslator&) = delete;

  private:
    _se_translator_function previous_;
};
