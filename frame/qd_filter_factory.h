// Makes the reader and the writer of one import call.
#pragma once

#include <memory>
#include <ostream>

#include "common/fmt_visitor.h"
#include "common/noncopyable.h"
#include "common/qd_reader.h"

struct FilterParams;

class QdFilterFactory : public noncopyable {
  public:
    virtual ~QdFilterFactory() = default;
    // The reader works on the caller's record itself, not on a copy.
    virtual std::unique_ptr<QdReader> createReader(FilterParams* params) = 0;
    virtual std::unique_ptr<FmtVisitor> createWriter(std::ostream* stream) = 0;

  protected:
    QdFilterFactory() = default;
};
