// Variants of the companion module for the tests of the code that loads it. Each is a file
// ZU32_ZOZ.DLL of its own, in <build>/lib/companion-variants/<folder>/:
//   no-ordinal-5      ordinals 6 and 7 only
//   no-ordinals-6-7   ordinal 5 only, the real stylesheet parser
//   failing-status    ordinal 5 answers kVariantFailingStatus and hands back no block
//   null-block        ordinal 5 answers 0 and hands back a NULL handle
//   minus-one-block   ordinal 5 answers 0 and hands back the handle -1
#pragma once

#include <string>

#include "qdplatform/windows.h"

constexpr WORD kVariantFailingStatus = 12;

inline std::string companionVariantFolder(const char* variant) {
    return std::string(QD_BINARY_DIR) + "/lib/companion-variants/" + variant + "/";
}
