/*
 * Stores bytes in a cycle of fixed-size blocks linked through next. The reader and the writer each
 * hold a block and an offset into it, and count_ tracks the bytes between them. The writer steps
 * onto the next block as soon as one fills. It inserts a new block when that next one is the
 * reader's, so unread bytes are never overwritten.
 */
#include "engine/queue/my_linked_block_que.h"

#include <algorithm>
#include <cstring>
#include <limits>

MyLinkedBlockQue::MyLinkedBlockQue()
{
    Block* first = new Block;
    // Starting with two blocks gives the writer a next block to step onto before any allocation.
    first->next = new Block;
    first->next->next = first;
    readBlock_ = writeBlock_ = first;
}

MyLinkedBlockQue::~MyLinkedBlockQue()
{
    // Walks the cycle from the block after the reader's back round to it, deleting each block
    // once.
    Block* b = readBlock_->next;
    while (b != readBlock_)
    {
        Block* next = b->next;
        delete b;
        b = next;
    }
    delete readBlock_;
}

int32_t MyLinkedBlockQue::FreeSpace()
{
    return std::numeric_limits<int32_t>::max();
}

void MyLinkedBlockQue::Write(int32_t size, const void* bytes)
{
    if (size <= 0)
        return;
    count_ += size;
    const auto* src = static_cast<const uint8_t*>(bytes);
    while (size > 0)
    {
        const int32_t n = std::min(size, kBlockSize - writePos_);
        std::memcpy(writeBlock_->data + writePos_, src, static_cast<std::size_t>(n));
        src += n;
        size -= n;
        writePos_ += n;
        if (writePos_ == kBlockSize)
        {
            writePos_ = 0;
            if (writeBlock_->next == readBlock_)
            {
                Block* inserted = new Block;
                inserted->next = readBlock_;
                writeBlock_->next = inserted;
            }
            writeBlock_ = writeBlock_->next;
        }
    }
}

void MyLinkedBlockQue::Read(int32_t size, void* destination)
{
    if (size <= 0)
        return;
    auto* dst = static_cast<uint8_t*>(destination);
    // Reads at most the counted bytes and zero-fills the rest of destination.
    int32_t left = std::min(size, ReadableBytes());
    std::memset(dst + left, 0, static_cast<std::size_t>(size - left));
    count_ -= left;
    while (left > 0)
    {
        const int32_t n = std::min(left, kBlockSize - readPos_);
        std::memcpy(dst, readBlock_->data + readPos_, static_cast<std::size_t>(n));
        dst += n;
        left -= n;
        readPos_ += n;
        if (readPos_ == kBlockSize)
        {
            readPos_ = 0;
            readBlock_ = readBlock_->next;
        }
    }
}

bool MyLinkedBlockQue::IsEmpty()
{
    return count_ == 0;
}

int32_t MyLinkedBlockQue::ReadableBytes()
{
    return static_cast<int32_t>(std::min<int64_t>(count_, std::numeric_limits<int32_t>::max()));
}

void MyLinkedBlockQue::Empty()
{
    // Every block stays in the chain. With both positions at the start of the writer's block, none
    // of the blocks holds readable bytes.
    readBlock_ = writeBlock_;
    readPos_ = writePos_ = 0;
    count_ = 0;
}
