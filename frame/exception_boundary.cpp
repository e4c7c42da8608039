/*
 * Rethrows the exception being handled to sort it by type; with none being handled, the bare throw
 * would end the process through std::terminate.
 */
#include "frame/exception_boundary.h"

#include <exception>

#include "frame/seh.h"
#include "frame/throw_code.h"

FilterResult currentExceptionResult() noexcept {
    try {
        throw;
    } catch (ResultCodeException code) {
        return static_cast<FilterResult>(code & 0xFFFF);
    } catch (const std::exception&) {
        return ResultFailed;
    } catch (const SEH::SE_Exception&) {
        return ResultFailed;
    } catch (...) {
        return ResultFailed;
    }
}
