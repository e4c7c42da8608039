// Test modules write what happens to them (static initialisation, entry function, destructors) as
// lines "module:event" to the file named by QD_TEST_MODULE_LOG, so a test can read the order after
// the module is gone.
#pragma once

void appendModuleEvent(const char* event);
