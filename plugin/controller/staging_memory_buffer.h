#pragma once
// StagingMemoryBuffer: the controller's messages for the DSP side, collected between two ticks
// and sent as one connection message. A fixed buffer allocated once: staging never allocates.
// [UI thread]

#include "engine/queue/i_inter_thread_que.h"

#include <cstdint>
#include <memory>

class StagingMemoryBuffer final : public IWriteableQue
{
public:
    static constexpr int32_t kSize = 0x500000;

    StagingMemoryBuffer();

    int32_t FreeSpace() override { return kSize - count_; }
    // Appends the bytes when they fit into the free space; drops them otherwise. Writers that must
    // not leave half a message behind check FreeSpace for the whole message first.
    void Write(int32_t size, const void* bytes) override;
    // Nothing: the bytes leave at the next tick.
    void Send() override {}

    const uint8_t* Data() const { return buffer_.get(); }
    int32_t Count() const { return count_; }
    void Clear() { count_ = 0; }

private:
    std::unique_ptr<uint8_t[]> buffer_;
    int32_t count_ = 0;
};
