// The reader the factory makes while the library has no XML reader: every source fails with ResultFailed.
#pragma once

#include "frame/qd_reader.h"

class UnsupportedReader : public QdReader {
  public:
    std::shared_ptr<FmtObject> generate(const BYTE* bytes, DWORD* count, bool fromBuffer) override;
};
