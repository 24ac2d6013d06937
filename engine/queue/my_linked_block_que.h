#pragma once
// Unbounded byte queue: a circular chain of 1024-byte blocks that grows when the writer catches up
// with the reader and never shrinks before destruction.
//
// Not thread-safe: one thread writes and reads it (an inter-thread queue's writer keeps one as its
// overflow, its reader another to gather large payloads). Writing allocates only when the chain
// grows.

#include <cstdint>

#include "engine/queue/i_inter_thread_que.h"

class MyLinkedBlockQue final : public InterThreadQueBase
{
public:
    static constexpr int32_t kBlockSize = 1024;

    MyLinkedBlockQue(); // two blocks linked to each other, both positions at the first
    ~MyLinkedBlockQue();
    MyLinkedBlockQue(const MyLinkedBlockQue&) = delete;
    MyLinkedBlockQue& operator=(const MyLinkedBlockQue&) = delete;

    int32_t FreeSpace() override; // the largest int32: always room
    void Write(int32_t size, const void* bytes) override;
    void Send() override {} // bytes are readable as soon as written

    void Read(int32_t size, void* destination) override;
    bool IsEmpty() override;
    int32_t ReadableBytes() override; // saturates at the largest int32

    // Forgets every byte; keeps the blocks.
    void Empty();

private:
    struct Block
    {
        Block* next;
        uint8_t data[kBlockSize];
    };

    Block* readBlock_;
    Block* writeBlock_;
    int32_t readPos_ = 0;
    int32_t writePos_ = 0;
    int64_t count_ = 0; // bytes between the read and the write position
};
