// A failure of the document model or its writer, carrying a message.
#pragma once

#include <string>
#include <utility>

class FmtException {
  public:
    explicit FmtException(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};
