// The module's own instance handle, recorded on process attach; the companion-module binding finds the
// library's folder through it.
#pragma once

#include "qdplatform/windows.h"

extern HMODULE moduleHandle;
