#pragma once
// Checked reads from a queue message payload: a value is taken only when the payload still holds
// all of its bytes. (The stream a receiver gets ends with its message's payload, and the queue skips
// what the receiver leaves unread.) [audio thread]

#include <cstdint>
#include <string>

class my_input_stream;

// Reads `size` bytes when the payload still holds them; otherwise reads nothing and returns false.
bool readPayload(my_input_stream& stream, void* destination, int32_t size);
bool readPayloadInt32(my_input_stream& stream, int32_t& value);
// Skips up to `size` bytes (as many as the payload holds).
void skipPayload(my_input_stream& stream, int32_t size);
// An int32 character count and that many UTF-16 code units; false, reading no text, when the count
// is negative or larger than what is left of the payload.
bool readPayloadWideText(my_input_stream& stream, std::u16string& text);
