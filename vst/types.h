#pragma once
// Basic types, result codes and 16-byte ids of the VST3 binary interface as Linux hosts use it.
// Everything here must keep the exact sizes, alignments and values that hosts compiled against the
// public interface expect; vst_abi_test checks them against an independent definition.

#include <cstdint>
#include <cstring>

namespace vst3
{

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using char8 = char;
using char16 = char16_t;
using TChar = char16_t; // UTF-16 code unit, never wchar_t
using TBool = uint8;
using tresult = int32;
using FIDString = const char8*; // a 16-byte id or a zero-terminated ASCII id, by context
using CString = const char8*;
using String128 = TChar[128]; // zero-terminated UTF-16 text of at most 127 units

// Result codes of the non-COM (Linux) form.
enum : tresult
{
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// A 16-byte interface or class id as passed through the interface (a pointer to the first byte).
using TUID = char8[16];

// A 16-byte id held by value. On Linux the four 32-bit words are stored most significant byte
// first, so the bytes in memory read in the order of the id's text form.
struct Uid
{
    char8 bytes[16];

    constexpr operator const char8*() const { return bytes; }
};

constexpr Uid makeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
    Uid uid{};
    const uint32 words[4] = {l1, l2, l3, l4};
    for (int w = 0; w < 4; ++w)
    {
        for (int b = 0; b < 4; ++b)
        {
            uid.bytes[w * 4 + b] = static_cast<char8>((words[w] >> (24 - 8 * b)) & 0xFF);
        }
    }
    return uid;
}

inline bool uidEqual(const char8* a, const char8* b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// Copies a 16-byte id; both point at 16 bytes.
inline void copyUid(char8* to, const char8* from)
{
    std::memcpy(to, from, sizeof(TUID));
}

} // namespace vst3
