#pragma once
// In-memory message streams for tests: a payload to read from, bounded like a queue message's, and
// a sink that collects written bytes.

#include "engine/queue/i_inter_thread_que.h"
#include "engine/queue/message_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class PayloadStream final : public my_input_stream
{
public:
    explicit PayloadStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    void Read(void* destination, int32_t size) override
    {
        if (size <= 0)
            return;
        // A read past the end copies what is left and zero-fills the rest. Reading 4 bytes with 1
        // left copies 1 byte and zeroes 3, and position_ stops at the end.
        const int32_t n = std::clamp(size, 0, BytesLeft());
        std::memcpy(destination, bytes_.data() + position_, n);
        std::memset(static_cast<uint8_t*>(destination) + n, 0, size - n);
        position_ += n;
    }
    int32_t BytesLeft() override { return static_cast<int32_t>(bytes_.size()) - position_; }

private:
    std::vector<uint8_t> bytes_;
    int32_t position_ = 0;
};

// A DSP-to-controller queue that keeps everything written, with a settable free space.
class ByteQueue final : public IWriteableQue
{
public:
    // freeSpace is only reported; Write neither checks nor lowers it.
    int32_t FreeSpace() override { return freeSpace; }
    void Write(int32_t size, const void* data) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void Send() override { ++sends; }

    int32_t freeSpace = 1 << 20;
    std::vector<uint8_t> bytes;
    int sends = 0;
};

// Builds little-endian payloads.
class PayloadBuilder
{
public:
    PayloadBuilder& Int32(int32_t v) { return Raw(&v, sizeof v); }
    PayloadBuilder& Float(float v) { return Raw(&v, sizeof v); }
    PayloadBuilder& Byte(uint8_t v) { return Raw(&v, 1); }
    PayloadBuilder& Text(const std::u16string& text)
    {
        // A text is written as its count of UTF-16 units, then 2 bytes per unit.
        Int32(static_cast<int32_t>(text.size()));
        return Raw(text.data(), text.size() * 2);
    }
    PayloadBuilder& Raw(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    // PayloadStream takes its vector by value, so each stream gets its own copy and the builder
    // can be reused.
    PayloadStream Stream() const { return PayloadStream(bytes); }

    std::vector<uint8_t> bytes;
};
