// A loaded dynamic-link module, freed with its owner.
#pragma once

#include "qdplatform/windows.h"

class CDLLModule {
  public:
    CDLLModule() = default;
    CDLLModule(const CDLLModule&) = delete;
    CDLLModule& operator=(const CDLLModule&) = delete;
    virtual ~CDLLModule();

    // Loads the module at the path (ANSI); true when it is usable.
    virtual bool load(const char* path) = 0;

    HMODULE module() const { return module_; }

  protected:
    // Frees the module held, if any.
    void release();

    HMODULE module_ = nullptr;
};
