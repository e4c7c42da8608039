// A loaded dynamic-link module, freed with its owner.
#pragma once

#include "qdplatform/windows.h"

// True for a path that names one file without a search: a drive with its root ("C:\x", "C:/x") or a
// path from a root ("\x", "\\server\share\x"). An empty path, a bare name, a relative path and a
// drive-relative one ("C:x") would be looked for along the module search path, where a file of that
// name planted in the current or another folder would be loaded in its place.
bool isAbsoluteModulePath(const char* path);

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
    // Frees the module held, if any, and loads the one at the path, which must be absolute: any
    // other path loads nothing.
    void loadModule(const char* path);
    // Frees the module held, if any.
    void release();

    HMODULE module_ = nullptr;
};
