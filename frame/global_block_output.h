// The document stream's output, straight into the global-memory block the host receives: once the
// writer gives the stream's length, the block is made exactly that long (movable, zeroed) and stays
// locked while the bytes go in. The block is freed unless it is handed over, and only a block holding
// every announced byte is.
#pragma once

#include <cstdint>

#include "model/writer/sized_output.h"
#include "qdplatform/windows.h"

class GlobalBlockOutput : public SizedOutput {
  public:
    GlobalBlockOutput() = default;
    ~GlobalBlockOutput() override;
    GlobalBlockOutput(const GlobalBlockOutput&) = delete;
    GlobalBlockOutput& operator=(const GlobalBlockOutput&) = delete;

    // Makes and locks the block; false, keeping none, when it cannot be made or locked or a block was
    // already made. Bytes written beyond `bytes` fail the stream.
    bool reserve(std::uint64_t bytes) override;
    // Unlocks the block and gives it up when it holds every byte announced; none otherwise.
    HGLOBAL release();

  private:
    void unlock();

    HGLOBAL block_ = nullptr;
    bool locked_ = false;
};
