// The one header through which filter, host and companion reach the platform.
#pragma once

#include "qdplatform/types.h"
#include "qdplatform/kernel.h"
#include "qdplatform/wctype.h"
#include "qdplatform/module.h"
#include "qdplatform/runtime.h"
#include "qdplatform/user.h"
#include "qdplatform/com.h"
#include "qdplatform/comdef.h"
#include "qdplatform/msxml.h"
#include "qdplatform/wininet.h"
