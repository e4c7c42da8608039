// The export boundary's mapping of a failure to the result code the host receives.
#pragma once

#include "frame/filter_result.h"

// Call only inside a catch handler: the result for the exception being handled. A result code keeps its value
// (low 16 bits); every other exception gives ResultFailed.
FilterResult currentExceptionResult() noexcept;
