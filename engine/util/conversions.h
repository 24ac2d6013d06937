#pragma once
// Values in their three forms: typed values in memory, raw bytes (queue messages, parameter stores)
// and text (documents, presets; narrow text is UTF-8). Conversions never fail: unparsable numbers
// give 0, datatypes without a raw form give empty results. Number texts never depend on the
// process locale. [any thread]
//
// Raw form and text form by datatype code (datatypes.h):
//   0 enum       2 bytes, signed 16-bit          decimal integer
//   1 text       UTF-16 code units, no terminator UTF-8
//   3 double     8 bytes                          six significant digits ("0.333333")
//   4 bool       1 byte, 0 or 1                   the byte as an unsigned number
//   5, 6 float   4 bytes                          six significant digits
//   8 int        4 bytes, signed 32-bit           decimal integer
//   10 blob      the bytes                        base64
//   2, 9, 11, 12 empty                            empty
// Raw values are in the machine's byte order.

#include "engine/util/base64.h"
#include "engine/util/number_text.h"
#include "engine/util/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using RawBytes = std::vector<uint8_t>;
// A blob value is its bytes.
using Blob = RawBytes;

// Typed value <- narrow (UTF-8) text: int by integer parse, float by decimal parse, bool by integer
// parse (non-zero is true), wide string by `decodeUtf8`, blob by base64 decoding.
template <typename T> T valueFromText(std::string_view text) = delete;
template <> int32_t valueFromText<int32_t>(std::string_view text);
template <> float valueFromText<float>(std::string_view text);
template <> bool valueFromText<bool>(std::string_view text);
template <> std::u16string valueFromText<std::u16string>(std::string_view text);
template <> Blob valueFromText<Blob>(std::string_view text);

// Typed value <- wide text: int and bool by base-10 parse, float by decimal parse, wide string copied.
template <typename T> T valueFromWideText(std::u16string_view text) = delete;
template <> int32_t valueFromWideText<int32_t>(std::u16string_view text);
template <> float valueFromWideText<float>(std::u16string_view text);
template <> bool valueFromWideText<bool>(std::u16string_view text);
template <> std::u16string valueFromWideText<std::u16string>(std::u16string_view text);

// Narrow (UTF-8) text <- typed value: numbers by stream formatting, bool "0" or "1", wide string by
// `encodeUtf8`, blob by base64 encoding.
template <typename T> std::string textFromValue(const T& value) = delete;
template <> std::string textFromValue<int32_t>(const int32_t& value);
template <> std::string textFromValue<float>(const float& value);
template <> std::string textFromValue<bool>(const bool& value);
template <> std::string textFromValue<std::u16string>(const std::u16string& value);
template <> std::string textFromValue<Blob>(const Blob& value);

// Raw bytes of `datatype` from UTF-8 text, as in the table above.
RawBytes rawFromText(int datatype, std::string_view text);
// The same from wide text (a blob's text is UTF-8 encoded, then base64 decoded).
RawBytes rawFromWideText(int datatype, std::u16string_view text);
// UTF-8 text of a raw value, as in the table above. A value shorter than its datatype's fixed size
// gives an empty text; text takes count / 2 code units.
std::string textFromRaw(int datatype, const void* bytes, std::size_t count);

// Wide string of count / 2 code units (a count of 0 or less gives an empty string).
std::u16string wideFromRawBytes(const void* bytes, int64_t count);
// The code units of `text` as 2 x length bytes.
RawBytes rawBytesFromWide(std::u16string_view text);
Blob blobFromRawBytes(const void* bytes, std::size_t count);

// Address and byte size of a wide string's code units or a blob's bytes, for writing them into a
// message or a parameter store.
inline const void* rawPointerOf(const std::u16string& text)
{
    return text.data();
}
inline std::size_t rawSizeOf(const std::u16string& text)
{
    return text.size() * sizeof(char16_t);
}
inline const void* rawPointerOf(const Blob& blob)
{
    return blob.data();
}
inline std::size_t rawSizeOf(const Blob& blob)
{
    return blob.size();
}
