/*
 * Bounds-checked reads from a message stream: every read compares against BytesLeft() first, so a
 * short or malformed payload never reads past its message.
 */
#include "payload_reading.h"

#include "engine/queue/message_streams.h"

#include <algorithm>

bool readPayload(my_input_stream& stream, void* destination, int32_t size)
{
    if (size < 0 || stream.BytesLeft() < size)
        return false;
    // A size of 0 succeeds without touching the stream.
    if (size > 0)
        stream.Read(destination, size);
    return true;
}

bool readPayloadInt32(my_input_stream& stream, int32_t& value)
{
    return readPayload(stream, &value, sizeof value);
}

void skipPayload(my_input_stream& stream, int32_t size)
{
    uint8_t scratch[64];
    // Clamping to what is left keeps skips inside the payload; a negative size runs no loop and
    // skips nothing.
    size = std::min(size, stream.BytesLeft());
    while (size > 0)
    {
        // Example: skipping 150 bytes reads pieces of 64, 64 and 22.
        const int32_t piece = std::min<int32_t>(size, sizeof scratch);
        stream.Read(scratch, piece);
        size -= piece;
    }
}

bool readPayloadWideText(my_input_stream& stream, std::u16string& text)
{
    int32_t count = 0;
    // Comparing against BytesLeft()/2 avoids overflowing count*2. With 5 bytes left, at most 2
    // units are accepted.
    if (!readPayloadInt32(stream, count) || count < 0 || count > stream.BytesLeft() / 2)
        return false;
    std::u16string read(static_cast<size_t>(count), u'\0');
    // This read cannot fail after the check. Filling a local first leaves `text` unchanged on any
    // refusal.
    readPayload(stream, read.data(), count * 2);
    text = std::move(read);
    return true;
}
