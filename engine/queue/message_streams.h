#pragma once
// Byte streams that write one queue message and read one message's payload.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/queue/i_inter_thread_que.h"

class my_output_stream
{
public:
    virtual ~my_output_stream() = default;
    virtual void Write(const void* bytes, int32_t size) = 0;

    // int32 character count, then the UTF-16 code units (2 bytes each, little-endian).
    void WriteWideText(std::u16string_view text);
};

class my_input_stream
{
public:
    virtual ~my_input_stream() = default;
    // Reads `size` bytes into `destination`; whatever the stream cannot deliver reads as zero bytes.
    virtual void Read(void* destination, int32_t size) = 0;
    // Bytes the stream can still deliver.
    virtual int32_t BytesLeft() = 0;

    // Reads what WriteWideText wrote. A negative count, or one larger than the bytes left, marks a
    // corrupt message: the answer is empty and nothing more is read.
    std::u16string ReadWideText();
};

// Numbers and bools travel as their native (little-endian) bytes; a bool is one byte.
template <class T>
requires std::is_arithmetic_v<T> my_output_stream& operator<<(my_output_stream& stream, T value)
{
    stream.Write(&value, static_cast<int32_t>(sizeof value));
    return stream;
}

template <class T>
requires std::is_arithmetic_v<T> my_input_stream& operator>>(my_input_stream& stream, T& value)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        uint8_t byte = 0;
        stream.Read(&byte, 1);
        value = byte != 0;
    }
    else
    {
        stream.Read(&value, static_cast<int32_t>(sizeof value));
    }
    return stream;
}

// Writes into a queue. With an id, the handle and the id are written at construction; the writer
// then writes the int32 payload size and the payload and calls Send() on the queue.
// [writer]
class my_msg_que_output_stream final : public my_output_stream
{
public:
    explicit my_msg_que_output_stream(IWriteableQue& que) : que_(que) {} // writes nothing yet
    my_msg_que_output_stream(IWriteableQue& que, int32_t handle, int32_t id);

    void Write(const void* bytes, int32_t size) override { que_.Write(size, bytes); }

private:
    IWriteableQue& que_;
};

// Reads from a queue, either without limit or bounded to one message's payload: a bounded stream
// never reads past the payload, and SkipRest() discards what its receiver left unread, so the queue
// stays aligned on message boundaries whatever the receiver does. [the queue's reader]
class my_msg_que_input_stream final : public my_input_stream
{
public:
    explicit my_msg_que_input_stream(InterThreadQueBase& que) : que_(que) {}
    my_msg_que_input_stream(InterThreadQueBase& que, int32_t payloadSize)
        : que_(que), left_(payloadSize < 0 ? 0 : payloadSize)
    {
    }

    void Read(void* destination, int32_t size) override;
    int32_t BytesLeft() override;

    // Discards the rest of a bounded stream's payload.
    void SkipRest();

private:
    static constexpr int32_t kUnbounded = -1;
    InterThreadQueBase& que_;
    int32_t left_ = kUnbounded;
};
