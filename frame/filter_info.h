// The size-prefixed record that describes the filter to the host.
#pragma once

#include <cstddef>

#include "qdplatform/windows.h"

#pragma pack(push, 1)
struct FilterInfo {
    DWORD infoSize;  // in: the size of the caller's record; out: that size, at most sizeof(FilterInfo)
    LONG infoValueA;
    LONG infoValueB;
    DWORD infoFlag;
    WORD infoWordA;
    WORD infoWordB;
    WORD infoWordC;
    WORD infoWordD;
    BYTE infoReserved[32];
};
#pragma pack(pop)

static_assert(sizeof(FilterInfo) == 56);
static_assert(offsetof(FilterInfo, infoSize) == 0);
static_assert(offsetof(FilterInfo, infoValueA) == 4);
static_assert(offsetof(FilterInfo, infoValueB) == 8);
static_assert(offsetof(FilterInfo, infoFlag) == 12);
static_assert(offsetof(FilterInfo, infoWordA) == 16);
static_assert(offsetof(FilterInfo, infoWordB) == 18);
static_assert(offsetof(FilterInfo, infoWordC) == 20);
static_assert(offsetof(FilterInfo, infoWordD) == 22);
static_assert(offsetof(FilterInfo, infoReserved) == 24);
