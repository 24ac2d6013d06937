#pragma once
// The editor view and its frame: IPlugView, IPlugFrame, ViewRect. On Linux the parent is an X11
// window id, on Windows an HWND.

#include "vst/unknown.h"

namespace vst3
{

struct ViewRect
{
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

// The parent's kind, as attached() and isPlatformTypeSupported() name it: an X11 window id on
// Linux, an HWND on Windows.
inline constexpr const char8* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char8* kPlatformTypeHWND = "HWND";

// The kind of parent window this build's views embed in.
#if defined(_WIN32)
inline constexpr const char8* kPlatformTypeNative = kPlatformTypeHWND;
#else
inline constexpr const char8* kPlatformTypeNative = kPlatformTypeX11EmbedWindowID;
#endif

struct IPlugFrame;

// [UI thread]
struct IPlugView : FUnknown
{
    virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
    virtual tresult PLUGIN_API removed() = 0;
    virtual tresult PLUGIN_API onWheel(float distance) = 0;
    virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
    virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
    virtual tresult PLUGIN_API onFocus(TBool state) = 0;
    virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult PLUGIN_API canResize() = 0;
    virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;

    static constexpr Uid iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

struct IPlugFrame : FUnknown
{
    virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;

    static constexpr Uid iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

} // namespace vst3
