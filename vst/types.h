#pragma once
// Basic types, result codes and 16-byte ids of the VST3 binary interface, in the form hosts of the
// build's platform use: on Linux the plain form, on Windows the COM-compatible one (its result codes,
// its id byte order, its calling convention). Everything here must keep the exact sizes, alignments
// and values that hosts compiled against the public interface expect; vst_abi_test checks them
// against an independent definition in both forms.

#include <cstdint>
#include <cstring>

// The calling convention of every interface operation: __stdcall on Windows (which 64-bit code
// ignores, as it has one convention, but the headers say what 32-bit hosts would need), none on Linux.
#if defined(_WIN32)
#define PLUGIN_API __stdcall
#else
#define PLUGIN_API
#endif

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

#if defined(_WIN32)
// Result codes of the COM form: the system's HRESULT values.
enum : tresult
{
    kNoInterface = static_cast<tresult>(0x80004002u), // E_NOINTERFACE
    kResultOk = 0,                                    // S_OK
    kResultTrue = kResultOk,
    kResultFalse = 1,                                     // S_FALSE
    kInvalidArgument = static_cast<tresult>(0x80070057u), // E_INVALIDARG
    kNotImplemented = static_cast<tresult>(0x80004001u),  // E_NOTIMPL
    kInternalError = static_cast<tresult>(0x80004005u),   // E_FAIL
    kNotInitialized = static_cast<tresult>(0x8000FFFFu),  // E_UNEXPECTED
    kOutOfMemory = static_cast<tresult>(0x8007000Eu),     // E_OUTOFMEMORY
};
#else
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
#endif

// A 16-byte interface or class id as passed through the interface (a pointer to the first byte).
using TUID = char8[16];

// A 16-byte id held by value. Its text order writes the four 32-bit words most significant byte
// first, as the id's text form reads. On Linux the bytes in memory follow the text order; on Windows
// they follow the COM order of a GUID, whose first 32-bit field and next two 16-bit fields are stored
// least significant byte first.
struct Uid
{
    char8 bytes[16];

    constexpr operator const char8*() const { return bytes; }
};

#if defined(_WIN32)
inline constexpr bool kComUidOrder = true;
#else
inline constexpr bool kComUidOrder = false;
#endif

// The 16 bytes at `uid` with the first 32-bit field and the two 16-bit fields turned around: from
// text order to COM order or back.
constexpr Uid swapComFields(const char8* uid)
{
    constexpr int kFrom[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    Uid swapped{};
    for (int i = 0; i < 16; ++i)
    {
        swapped.bytes[i] = uid[kFrom[i]];
    }
    return swapped;
}

// The id at `uid` (in memory order) in text order.
constexpr Uid uidInTextOrder(const char8* uid)
{
    if (kComUidOrder)
    {
        return swapComFields(uid);
    }
    Uid same{};
    for (int i = 0; i < 16; ++i)
    {
        same.bytes[i] = uid[i];
    }
    return same;
}

// The id whose text-order bytes are at `textOrder`, in memory order.
constexpr Uid uidFromTextOrder(const char8* textOrder)
{
    return uidInTextOrder(textOrder);
}

// The id of the four words of its text form.
constexpr Uid makeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
    Uid text{};
    const uint32 words[4] = {l1, l2, l3, l4};
    for (int w = 0; w < 4; ++w)
    {
        for (int b = 0; b < 4; ++b)
        {
            text.bytes[w * 4 + b] = static_cast<char8>((words[w] >> (24 - 8 * b)) & 0xFF);
        }
    }
    return uidFromTextOrder(text.bytes);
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
