// Where the built filter library is.
#pragma once

inline constexpr const char* filterLibraryPath = QD_BINARY_DIR "/lib/libqdxml.so";
