/*
 * Frees the held module and clears the handle, so releasing again is harmless.
 */
#include "import/css/dll_module.h"

CDLLModule::~CDLLModule() {
    release();
}

void CDLLModule::release() {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
}
