#pragma once

#include "qdplatform/types.h"
