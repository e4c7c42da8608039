#include "frame/com_initializer.h"

#include "qdplatform/windows.h"

namespace {
// Shared by the module's guards; constant-initialised, so it is ready before any static object.
LONG comInitCount = 0;
}  // namespace

ComInitializer::ComInitializer() {
    if (++comInitCount == 1) {
        HRESULT hr = CoInitialize(nullptr);
        initialized_ = hr == S_OK || hr == S_FALSE;
    }
}

ComInitializer::~ComInitializer() {
    if (--comInitCount == 0 && initialized_) CoUninitialize();
}
