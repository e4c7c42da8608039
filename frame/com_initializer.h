// The module's COM guard: the first guard of the module initialises COM on its thread and the last
// one releases it again, but only when its own initialisation succeeded.
#pragma once

class ComInitializer {
  public:
    ComInitializer();
    ~ComInitializer();
    ComInitializer(const ComInitializer&) = delete;
    ComInitializer& operator=(const ComInitializer&) = delete;

  private:
    bool initialized_ = false;
};
