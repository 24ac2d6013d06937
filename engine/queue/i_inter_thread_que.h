#pragma once
// The two faces of every byte queue. A queue has one writing thread and one reading thread.

#include <cstdint>

// What a writer sees.
class IWriteableQue
{
public:
    // Bytes that can be written now. [writer]
    virtual int32_t FreeSpace() = 0;
    // Appends `size` bytes; the reader sees them only after Send(). [writer, no allocation unless the
    // queue says otherwise]
    virtual void Write(int32_t size, const void* bytes) = 0;
    // Makes everything written so far visible to the reader. [writer]
    virtual void Send() = 0;

protected:
    ~IWriteableQue() = default;
};

// What a reader sees, beside the writer's face.
class InterThreadQueBase : public IWriteableQue
{
public:
    // Removes `size` bytes into `destination`. Reading more than ReadableBytes() never reads past
    // what was sent: only the readable bytes are taken and the rest of `destination` is zero-filled.
    // [reader]
    virtual void Read(int32_t size, void* destination) = 0;
    // True when nothing is waiting for the reader. [reader]
    virtual bool IsEmpty() = 0;
    // Bytes that Read() can deliver now. [reader]
    virtual int32_t ReadableBytes() = 0;

protected:
    ~InterThreadQueBase() = default;
};
