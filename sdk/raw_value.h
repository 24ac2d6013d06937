#pragma once
// Raw byte forms of pin values, shared by DSP control pins and GUI pins:
// int32 and float: 4 bytes, double and int64: 8; a value of another size is copied, at most that
// many bytes, over the start.
// bool: takes 4 bytes (true when the int32 is non-zero) or else its first byte; gives 1 byte.
// wide text: size / 2 UTF-16 code units (an odd last byte is dropped), no terminator.
// blob: its bytes.

#include "sdk/mp_api.h"
#include "sdk/mp_blob.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace vexa_sdk
{

template <typename T> struct RawValue;

// Shared by the fixed-size numeric types.
template <typename T, std::int32_t Datatype> struct FixedRawValue
{
    static constexpr std::int32_t datatype = Datatype;
    static constexpr std::int32_t width = static_cast<std::int32_t>(sizeof(T));
    static std::int32_t size(const T&) { return width; }
    static const void* data(const T& v) { return &v; }
    static bool same(const T& v, std::int32_t count, const void* bytes)
    {
        return count == width && bytes != nullptr && std::memcmp(&v, bytes, sizeof(T)) == 0;
    }
    static void assign(T& v, std::int32_t count, const void* bytes)
    {
        if (bytes != nullptr && count > 0)
            std::memcpy(&v, bytes, static_cast<size_t>(std::min(count, width)));
    }
};

template <> struct RawValue<std::int32_t> : FixedRawValue<std::int32_t, vexa::MP_DT_INT>
{
};

template <> struct RawValue<float> : FixedRawValue<float, vexa::MP_DT_FLOAT>
{
};

template <> struct RawValue<double> : FixedRawValue<double, vexa::MP_DT_DOUBLE>
{
};

template <> struct RawValue<std::int64_t> : FixedRawValue<std::int64_t, vexa::MP_DT_INT64>
{
};

template <> struct RawValue<bool>
{
    static constexpr std::int32_t datatype = vexa::MP_DT_BOOL;
    static_assert(sizeof(bool) == 1);
    static std::int32_t size(const bool&) { return 1; }
    static const void* data(const bool& v) { return &v; }
    static bool same(const bool& v, std::int32_t count, const void* bytes)
    {
        return count == 1 && bytes != nullptr && (*static_cast<const std::uint8_t*>(bytes) != 0) == v;
    }
    static void assign(bool& v, std::int32_t count, const void* bytes)
    {
        if (bytes == nullptr || count <= 0)
            return;
        if (count == 4)
        {
            std::int32_t i;
            std::memcpy(&i, bytes, 4);
            v = i != 0;
        }
        else
            v = *static_cast<const std::uint8_t*>(bytes) != 0;
    }
};

template <> struct RawValue<std::u16string>
{
    static constexpr std::int32_t datatype = vexa::MP_DT_TEXT;
    static std::int32_t size(const std::u16string& v) { return static_cast<std::int32_t>(v.size() * 2); }
    static const void* data(const std::u16string& v) { return v.data(); }
    static bool same(const std::u16string& v, std::int32_t count, const void* bytes)
    {
        return count == size(v) &&
               (count == 0 || (bytes != nullptr && std::memcmp(v.data(), bytes, count) == 0));
    }
    static void assign(std::u16string& v, std::int32_t count, const void* bytes)
    {
        const size_t units = bytes != nullptr && count > 0 ? static_cast<size_t>(count) / 2 : 0;
        v.resize(units);
        if (units > 0)
            std::memcpy(v.data(), bytes, units * 2);
    }
};

template <> struct RawValue<MpBlob>
{
    static constexpr std::int32_t datatype = vexa::MP_DT_BLOB;
    static std::int32_t size(const MpBlob& v) { return v.byteCount(); }
    static const void* data(const MpBlob& v) { return v.bytes(); }
    static bool same(const MpBlob& v, std::int32_t count, const void* bytes)
    {
        return count == v.byteCount() &&
               (count == 0 || (bytes != nullptr && std::memcmp(v.bytes(), bytes, count) == 0));
    }
    static void assign(MpBlob& v, std::int32_t count, const void* bytes) { v.assignBytes(count, bytes); }
};

} // namespace vexa_sdk
