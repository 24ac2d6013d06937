#pragma once
// The older GUI parts' interfaces: the two drawing faces a legacy GUI part may offer and the host
// interfaces it asks for, with the integer records they pass. Binary rules as in sdk/mp_api.h.
// [UI thread]

#include "packs/shapers/legacy_gui/legacy_windows.h"

#include "sdk/mp_gui_api.h"

#include <cstdint>

inline constexpr vexa::MpGuid IID_IMpGraphicsWinGdi{
    0x76FAC807, 0x0C89, 0x465D, {0x9F, 0xAF, 0x49, 0xB1, 0x2D, 0x96, 0x41, 0x18}};
inline constexpr vexa::MpGuid IID_ITsGraphicsComposited{
    0x0157347B, 0x3FD3, 0x4CEE, {0x94, 0x7E, 0x88, 0xF6, 0x94, 0x34, 0x92, 0x54}};
inline constexpr vexa::MpGuid IID_IMpGraphicsHostWinGdi{
    0xE52FAA41, 0x42C3, 0x40A6, {0xA1, 0x1A, 0xE6, 0x9D, 0xB3, 0x35, 0xCE, 0x50}};
inline constexpr vexa::MpGuid IID_ITsGuiHost{
    0xB1EFF8C9, 0x9ADC, 0x450B, {0xBC, 0xD6, 0xD3, 0x59, 0xCF, 0xDC, 0x82, 0x75}};
inline constexpr vexa::MpGuid IID_ITsGraphicsHostComposited{
    0x2A3F4D28, 0x52C5, 0x4A31, {0xBF, 0x85, 0xB7, 0x98, 0x53, 0x26, 0x5F, 0x65}};

struct MpSize
{
    int32_t width;
    int32_t height;
};

struct MpPoint
{
    int32_t x;
    int32_t y;
};

// A window placed in it starts at (left, top) and is right - left wide, bottom - top high.
struct MpRect
{
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
};

static_assert(sizeof(MpSize) == 8 && sizeof(MpPoint) == 8 && sizeof(MpRect) == 16);

// A legacy GUI part with a child window of its own.
struct IMpGraphicsWinGdi : vexa::IMpUnknown
{
    virtual int32_t computeDesiredSize(MpSize available, MpSize* desired) = 0;
    virtual int32_t placeInRect(const MpRect& rect) = 0;
    virtual int32_t openWindow(LegacyWindowHandle parent, LegacyWindowHandle* out) = 0;
    virtual int32_t closeWindow() = 0;

protected:
    ~IMpGraphicsWinGdi() = default;
};

// A legacy GUI part that its host draws composited.
struct ITsGraphicsComposited : vexa::IMpUnknown
{
    virtual int32_t reservedCompositedOp1() = 0;
    virtual int32_t computeDesiredSize(MpSize available, MpSize* desired) = 0;
    virtual int32_t placeInRect(const MpRect& rect) = 0;
    virtual int32_t reservedCompositedOp2() = 0;
    virtual int32_t reservedCompositedOp3() = 0;
    virtual int32_t reservedCompositedOp4() = 0;
    virtual int32_t reservedCompositedOp5() = 0;
    virtual int32_t reservedCompositedOp6() = 0;

protected:
    ~ITsGraphicsComposited() = default;
};

// Host interfaces that the windowed classes only keep.
struct IMpGraphicsHostWinGdi : vexa::IMpUnknown
{
protected:
    ~IMpGraphicsHostWinGdi() = default;
};

struct ITsGuiHost : vexa::IMpUnknown
{
protected:
    ~ITsGuiHost() = default;
};

// The composited host; what its operations mean is the host's affair: the classes pass arguments
// through unchanged.
struct ITsGraphicsHostComposited : vexa::IMpUnknown
{
    virtual int32_t compositedHostOp1(int32_t value) = 0;
    virtual int32_t compositedHostOp2(int32_t* out) = 0;
    virtual int32_t compositedHostOp3(int32_t value) = 0;
    virtual int32_t compositedHostOp4(int32_t value) = 0;

protected:
    ~ITsGraphicsHostComposited() = default;
};
