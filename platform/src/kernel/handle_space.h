// Opaque handle values for the platform's handle tables (movable memory blocks, files). The values
// lie in a reserved, inaccessible address range: they never equal a heap pointer, never equal each
// other while live, and dereferencing one by mistake faults at once instead of reading something.
#pragma once

namespace qd {

// A fresh value, or nullptr when none is left.
void* handleAcquire();
// Makes a value from handleAcquire available again (after all others have been handed out).
void handleRelease(void* handle);

}  // namespace qd
