/*
 * Implements the wide-text format and the queue-backed streams. A bounded input stream counts down
 * left_, so it never takes more than one payload from the queue.
 */
#include "engine/queue/message_streams.h"

#include <algorithm>
#include <cstring>

void my_output_stream::WriteWideText(std::u16string_view text)
{
    // Capping the count at half the largest int32 keeps count * 2 from overflowing; longer text is
    // cut off at that count.
    const auto count =
        static_cast<int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<int32_t>::max() / 2));
    *this << count;
    Write(text.data(), count * 2);
}

std::u16string my_input_stream::ReadWideText()
{
    int32_t count = 0;
    *this >> count;
    // Checking the count against BytesLeft() before allocating means an absurd count costs
    // nothing. A count of zero reads no units.
    if (count <= 0 || count > BytesLeft() / 2)
        return {};
    std::u16string text(static_cast<std::size_t>(count), u'\0');
    Read(text.data(), count * 2);
    return text;
}

my_msg_que_output_stream::my_msg_que_output_stream(IWriteableQue& que, int32_t handle, int32_t id) : que_(que)
{
    *this << handle << id;
}

void my_msg_que_input_stream::Read(void* destination, int32_t size)
{
    if (size <= 0)
        return;
    if (left_ == kUnbounded)
    {
        que_.Read(size, destination);
        return;
    }
    const int32_t n = std::min(size, left_);
    que_.Read(n, destination);
    std::memset(static_cast<uint8_t*>(destination) + n, 0, static_cast<std::size_t>(size - n));
    left_ -= n;
}

int32_t my_msg_que_input_stream::BytesLeft()
{
    const int32_t readable = que_.ReadableBytes();
    return left_ == kUnbounded ? readable : std::min(left_, readable);
}

void my_msg_que_input_stream::SkipRest()
{
    uint8_t scratch[256];
    // An unbounded stream has left_ of -1, so this loop does nothing for it.
    while (left_ > 0)
    {
        const int32_t n = std::min<int32_t>(left_, sizeof scratch);
        que_.Read(n, scratch);
        left_ -= n;
    }
}
