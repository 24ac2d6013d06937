#pragma once
// The texts a pin sent, from a test host's records of sent values (each with a pinId and its bytes:
// UTF-16 without a terminator), in order. [test thread]

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

template <class Records> std::vector<std::u16string> textsSentOn(const Records& records, int32_t pinId)
{
    std::vector<std::u16string> texts;
    for (const auto& record : records)
    {
        if (record.pinId != pinId)
            continue;
        std::u16string text(record.bytes.size() / 2, u'\0');
        if (!text.empty())
            std::memcpy(text.data(), record.bytes.data(), text.size() * 2);
        texts.push_back(text);
    }
    return texts;
}
