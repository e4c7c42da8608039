// Base of classes whose objects must not be copied or assigned (factories, visitors).
#pragma once

class noncopyable {
  public:
    noncopyable(const noncopyable&) = delete;
    noncopyable& operator=(const noncopyable&) = delete;

  protected:
    noncopyable() = default;
    ~noncopyable() = default;
};
