/*
 * Defines the one shared handle, null until DllMain stores the instance.
 */
#include "frame/module_handle.h"

HMODULE moduleHandle = nullptr;
