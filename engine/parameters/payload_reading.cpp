#include "payload_reading.h"

#include "engine/queue/message_streams.h"

#include <algorithm>

bool readPayload(my_input_stream& stream, void* destination, int32_t size)
{
    if (size < 0 || stream.BytesLeft() < size)
        return false;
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
    size = std::min(size, stream.BytesLeft());
    while (size > 0)
    {
        const int32_t piece = std::min<int32_t>(size, sizeof scratch);
        stream.Read(scratch, piece);
        size -= piece;
    }
}
