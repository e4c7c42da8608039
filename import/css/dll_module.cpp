/*
 * Holds at most one module handle: loading frees the one held before, and a path that is not
 * absolute leaves none.
 */
#include "import/css/dll_module.h"

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool isAbsoluteModulePath(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    if (isSeparator(path[0])) return true;
    // Each test guards the next read: "C" ends at index 1, and "C:" fails on its terminator at
    // index 2.
    return isDriveLetter(path[0]) && path[1] == ':' && isSeparator(path[2]);
}

CDLLModule::~CDLLModule() {
    release();
}

void CDLLModule::loadModule(const char* path) {
    release();
    if (isAbsoluteModulePath(path)) module_ = LoadLibraryA(path);
}

void CDLLModule::release() {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
}
