/*
 * Implements the conversions declared in conversions.h between typed values, text and raw bytes.
 * The typed-value conversions hand off to the number, UTF-8 and base64 helpers. The raw
 * conversions switch on the datatype code. Fixed-size values are written by copying a typed
 * value's bytes with rawOf and read back with readRaw, which refuses a null or too-short buffer.
 * Text values pass through rawBytesFromWide and wideFromRawBytes as UTF-16 code units in machine
 * byte order, and blobs pass through base64.
 */
#include "engine/util/conversions.h"

#include "engine/util/datatypes.h"

#include <cstring>

namespace
{
// Copies the value's object representation, so the result always has sizeof(T) bytes in machine
// byte order; an int16_t of 300 gives {0x2C, 0x01} on a little-endian machine.
template <typename T> RawBytes rawOf(const T& value)
{
    RawBytes raw(sizeof(T));
    std::memcpy(raw.data(), &value, sizeof(T));
    return raw;
}

// Only the first sizeof(T) bytes are read and any extra bytes are ignored; on failure `value` is
// left as it was.
template <typename T> bool readRaw(const void* bytes, std::size_t count, T& value)
{
    if (!bytes || count < sizeof(T))
        return false;
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

// A bool is stored as one byte holding exactly 0 or 1, whatever the in-memory form of bool is.
RawBytes rawOfBool(bool value)
{
    return RawBytes{static_cast<uint8_t>(value ? 1 : 0)};
}
} // namespace

template <> int32_t valueFromText<int32_t>(std::string_view text)
{
    return parseInt(text);
}

template <> float valueFromText<float>(std::string_view text)
{
    return parseFloat(text);
}

// Any non-zero integer is true; a word such as "true" parses as 0 and so gives false.
template <> bool valueFromText<bool>(std::string_view text)
{
    return parseInt(text) != 0;
}

template <> std::u16string valueFromText<std::u16string>(std::string_view text)
{
    return decodeUtf8(text);
}

template <> Blob valueFromText<Blob>(std::string_view text)
{
    return base64Decode(text);
}

// A base-10 parse stops at the first non-digit, so "0x10" reads as 0.
template <> int32_t valueFromWideText<int32_t>(std::u16string_view text)
{
    return wideToInt(text, 10);
}

template <> float valueFromWideText<float>(std::u16string_view text)
{
    return wideToFloat(text);
}

template <> bool valueFromWideText<bool>(std::u16string_view text)
{
    return wideToInt(text, 10) != 0;
}

template <> std::u16string valueFromWideText<std::u16string>(std::u16string_view text)
{
    return std::u16string(text);
}

template <> std::string textFromValue<int32_t>(const int32_t& value)
{
    return formatInt(value);
}

template <> std::string textFromValue<float>(const float& value)
{
    return formatFloat(value);
}

template <> std::string textFromValue<bool>(const bool& value)
{
    return value ? "1" : "0";
}

template <> std::string textFromValue<std::u16string>(const std::u16string& value)
{
    return encodeUtf8(value);
}

template <> std::string textFromValue<Blob>(const Blob& value)
{
    return base64Encode(value);
}

RawBytes rawFromText(int datatype, std::string_view text)
{
    switch (datatype)
    {
    case DT_ENUM:
        // Enum values are 16 bits in this form; wider values keep their low 16 bits.
        return rawOf(static_cast<int16_t>(parseInt(text)));
    // The UTF-8 text is decoded to UTF-16 and stored as code units, so "a\xC3\xA9" becomes {'a',
    // 0, 0xE9, 0}.
    case DT_TEXT:
        return rawBytesFromWide(decodeUtf8(text));
    case DT_DOUBLE:
        return rawOf(parseDouble(text));
    case DT_BOOL:
        return rawOfBool(parseInt(text) != 0);
    // Volts and float share the same 4-byte float form.
    case DT_VOLTS:
    case DT_FLOAT:
        return rawOf(parseFloat(text));
    case DT_INT:
        return rawOf(parseInt(text));
    case DT_BLOB:
        return base64Decode(text);
    // Midi, int64, class, text_utf8 and the unused code 7 all land here and have no raw form.
    default:
        return {};
    }
}

RawBytes rawFromWideText(int datatype, std::u16string_view text)
{
    switch (datatype)
    {
    case DT_ENUM:
        return rawOf(static_cast<int16_t>(wideToInt(text, 10)));
    case DT_TEXT:
        return rawBytesFromWide(text);
    case DT_DOUBLE:
        return rawOf(wideToDouble(text));
    case DT_BOOL:
        return rawOfBool(wideToInt(text, 10) != 0);
    case DT_VOLTS:
    case DT_FLOAT:
        return rawOf(wideToFloat(text));
    case DT_INT:
        return rawOf(wideToInt(text, 10));
    case DT_BLOB:
        // Base64 text is plain ASCII, so it is narrowed through UTF-8 before it is decoded.
        return base64Decode(encodeUtf8(text));
    default:
        return {};
    }
}

std::string textFromRaw(int datatype, const void* bytes, std::size_t count)
{
    switch (datatype)
    {
    case DT_ENUM:
        // Each fixed-size case reads its width from the start of the buffer, and gives empty text
        // when the buffer is null or too short.
        if (int16_t v; readRaw(bytes, count, v))
            return formatInt(v);
        return {};
    case DT_TEXT:
        // An odd trailing byte is dropped, because wideFromRawBytes takes count / 2 code units.
        return encodeUtf8(wideFromRawBytes(bytes, static_cast<int64_t>(count)));
    case DT_DOUBLE:
        if (double v; readRaw(bytes, count, v))
            return formatDouble(v);
        return {};
    case DT_BOOL:
        // The byte is formatted as an unsigned number, so a stored 2 gives "2" rather than "1".
        if (uint8_t v; readRaw(bytes, count, v))
            return formatInt(v);
        return {};
    case DT_VOLTS:
    case DT_FLOAT:
        if (float v; readRaw(bytes, count, v))
            return formatFloat(v);
        return {};
    case DT_INT:
        if (int32_t v; readRaw(bytes, count, v))
            return formatInt(v);
        return {};
    case DT_BLOB:
        return bytes ? base64Encode(static_cast<const uint8_t*>(bytes), count) : std::string();
    default:
        return {};
    }
}

std::u16string wideFromRawBytes(const void* bytes, int64_t count)
{
    if (!bytes || count <= 0)
        return {};
    // count / 2 rounds down, so a 5-byte buffer gives two code units and its last byte is ignored.
    std::u16string text(static_cast<std::size_t>(count / 2), u'\0');
    std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
    return text;
}

RawBytes rawBytesFromWide(std::u16string_view text)
{
    RawBytes raw(text.size() * sizeof(char16_t));
    // The copy is skipped for empty text, because an empty view may hold a null pointer, which
    // memcpy must not receive even for zero bytes.
    if (!raw.empty())
        std::memcpy(raw.data(), text.data(), raw.size());
    return raw;
}

Blob blobFromRawBytes(const void* bytes, std::size_t count)
{
    // A null pointer or a zero count gives an empty blob, whatever the other argument is.
    if (!bytes || count == 0)
        return {};
    const auto* first = static_cast<const uint8_t*>(bytes);
    return Blob(first, first + count);
}
