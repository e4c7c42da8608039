/*
 * Refuses a source by throwing, so no null document comes back and the count stays untouched.
 */
#include "frame/unsupported_reader.h"

#include "frame/throw_code.h"

std::shared_ptr<FmtObject> UnsupportedReader::generate(const BYTE*, DWORD*, bool) {
    throwCode(ResultFailed);
}
