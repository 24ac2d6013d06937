#pragma once
// The GUI side of the module SDK's binary interface: GUI parts, their hosts, the graphics face of
// drawing GUI parts and the platform dialogs. It follows the binary rules written at the top of
// mp_api.h. All operations: [UI thread].

#include "sdk/drawing_api.h"
#include "sdk/mp_api.h"

#include <cstdint>

namespace vexa
{

inline constexpr MpGuid IID_IMpUserInterface{
    0xCACB3203, 0x4A57, 0x4209, {0x9E, 0x00, 0x0C, 0x4B, 0x95, 0x04, 0x57, 0xF6}};
inline constexpr MpGuid IID_IMpUserInterface2{
    0x9CD06775, 0xF5C2, 0x4321, {0x81, 0x2D, 0x09, 0x58, 0x15, 0x32, 0x94, 0xB8}};
inline constexpr MpGuid IID_IMpUserInterface2B{
    0x21B0EC11, 0x6B66, 0x4B72, {0x92, 0x8E, 0x77, 0xE9, 0x3A, 0x31, 0xA6, 0x28}};
inline constexpr MpGuid IID_IMpUserInterfaceHost2{
    0xDE009D92, 0xE281, 0x4F92, {0x99, 0x96, 0x20, 0x0F, 0x49, 0x69, 0x00, 0x28}};
inline constexpr MpGuid IID_IMpUserInterfaceHost{
    0x174F9DDC, 0x1850, 0x40DB, {0xBA, 0xF0, 0xE0, 0xB4, 0x1D, 0x07, 0x96, 0x45}};
inline constexpr MpGuid IID_IMpContextItemSink{
    0xBC152E7E, 0x7FB8, 0x4921, {0x84, 0xEE, 0xBE, 0xD7, 0xCF, 0xD9, 0xA8, 0x97}};

// Builds the editor's context menu; implemented by the editor.
struct IMpContextItemSink : IMpUnknown
{
    virtual int32_t addMenuItem(const char* text, int32_t itemId, int32_t flags) = 0;

protected:
    ~IMpContextItemSink() = default;
};

// Older GUI part (subtype 1).
struct IMpUserInterface : IMpUnknown
{
    virtual int32_t startGui() = 0;
    virtual int32_t receivePinValue(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;
    virtual int32_t pinValueChanged(int32_t pinId, int32_t voice) = 0;
    virtual int32_t handleAudioMessage(int32_t id, int32_t size, const void* data) = 0;
    virtual int32_t reservedUiOp1() = 0; // no host calls these two
    virtual int32_t reservedUiOp2() = 0;

protected:
    ~IMpUserInterface() = default;
};

// GUI part (subtype 2).
struct IMpUserInterface2 : IMpUnknown
{
    virtual int32_t attachHost(IMpUnknown* host) = 0; // -2 when the host lacks IMpUserInterfaceHost2
    virtual int32_t startGui() = 0;                   // once, after the editor has built all views
    // Stores a value into a GUI pin without running its callback; -1 for an unknown pin.
    virtual int32_t receivePinValue(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;
    virtual int32_t handleAudioMessage(int32_t id, int32_t size, const void* data) = 0; // default -1
    virtual int32_t fillContextMenu(float x, float y, IMpContextItemSink* sink) = 0;    // default -1
    virtual int32_t contextMenuChosen(int32_t itemId) = 0;                              // default -1
    virtual int32_t reservedUiOp() = 0;                                                 // default -1

protected:
    ~IMpUserInterface2() = default;
};

struct IMpUserInterface2B : IMpUserInterface2
{
    // Runs the GUI pin's callback after its value arrived; -1 for an unknown pin.
    virtual int32_t pinValueChanged(int32_t pinId, int32_t voice) = 0;

protected:
    ~IMpUserInterface2B() = default;
};

// What a GUI part may ask of its host (the editor's module view).
struct IMpUserInterfaceHost2 : IMpUnknown
{
    virtual int32_t sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0;
    virtual int32_t reservedHostOp1() = 0; // answers -1
    virtual int32_t queryHandle(int32_t* out) = 0;
    virtual int32_t postMessageToAudio(int32_t id, int32_t size, const void* data) = 0;
    virtual int32_t reservedHostOp2() = 0; // answers 0
    virtual int32_t locateResource(const char* name, const char* kind, IString* out) = 0;
    virtual int32_t openResourceFile(const char* path, IProtectedFile2** out) = 0; // 0, -1
    virtual int32_t resolveResource(const char* name, const char* kind, IString* out) = 0;
    virtual int32_t reservedHostOp3() = 0; // answers 0

protected:
    ~IMpUserInterfaceHost2() = default;
};

// The older GUI host.
struct IMpUserInterfaceHost : IMpUnknown
{
    virtual int32_t sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0;
    virtual int32_t postMessageToAudio(int32_t id, int32_t size, const void* data) = 0;
    virtual int32_t reservedLegacyOp1() = 0; // answers -1
    virtual int32_t queryHandle(int32_t* out) = 0;
    virtual int32_t queryHostName(int32_t maxChars, char16_t* dest) = 0;
    virtual int32_t queryHostVersion(int32_t* out) = 0;
    virtual int32_t reservedLegacyOp2() = 0; // answers -1
    virtual int32_t expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out) = 0;
    virtual int32_t reservedLegacyOp3() = 0;          // answers -1
    virtual int32_t queryViewValue(int32_t* out) = 0; // one int32 field of the module view
    virtual int32_t openDataFile(const char16_t* name, IProtectedFile** out) = 0;

protected:
    ~IMpUserInterfaceHost() = default;
};

} // namespace vexa

namespace vexa_gui_api
{

inline constexpr vexa::MpGuid IID_IMpGraphics{
    0x4540C6EE, 0x98AB, 0x4C79, {0xB8, 0x57, 0x66, 0xAE, 0x64, 0x24, 0x91, 0x25}};
inline constexpr vexa::MpGuid IID_IMpGraphics2{
    0x6AEF51B9, 0xC92A, 0x472B, {0xA5, 0x3E, 0x4A, 0x47, 0x6D, 0xF8, 0x5C, 0x85}};

// The graphics face of a drawing GUI part; coordinates are the part's own (origin top-left).
struct IMpGraphics : vexa::IMpUnknown
{
    virtual int32_t computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) = 0;
    virtual int32_t placeInRect(const MP1_RECT* rect) = 0;
    virtual int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) = 0;
    // 1 handled, 0 taken, -1 not taken.
    virtual int32_t pointerPressed(int32_t flags, MP1_POINT point) = 0;
    virtual int32_t pointerMoved(int32_t flags, MP1_POINT point) = 0;
    virtual int32_t pointerReleased(int32_t flags, MP1_POINT point) = 0;

protected:
    ~IMpGraphics() = default;
};

struct IMpGraphics2 : IMpGraphics
{
    virtual int32_t testHit(MP1_POINT point) = 0;                       // 0 inside the part, -1 not
    virtual int32_t tooltipAt(MP1_POINT point, vexa::IString* out) = 0; // -1 when there is none

protected:
    ~IMpGraphics2() = default;
};

} // namespace vexa_gui_api

namespace vexa_gui
{

using vexa::MpGuid;

inline constexpr MpGuid IID_IMpGraphicsHostBase{
    0xE4717EA4, 0xCA6D, 0x4FAE, {0x9D, 0x35, 0xBA, 0x95, 0xEB, 0xAA, 0xEA, 0x2B}};
inline constexpr MpGuid IID_IMpGraphicsHost{
    0xE394AF51, 0xC4D0, 0x4885, {0x84, 0xF1, 0x96, 0x3C, 0xA8, 0x18, 0x29, 0x64}};
inline constexpr MpGuid IID_IMpPlatformMenu{
    0x19AE8501, 0xF207, 0x43AC, {0xA1, 0x39, 0xD0, 0xF8, 0x4E, 0x11, 0x9E, 0x4C}};
inline constexpr MpGuid IID_IMpPlatformText{
    0xA37A41CB, 0xD731, 0x4557, {0xA7, 0x17, 0xA1, 0xEA, 0xD5, 0x44, 0x2B, 0xE8}};
inline constexpr MpGuid IID_IMpFileDialog{
    0xE795D844, 0x4709, 0x479E, {0x9C, 0xDF, 0x71, 0xD0, 0x51, 0x6C, 0xF3, 0x53}};
inline constexpr MpGuid IID_IMpOkCancelDialog{
    0x4C0D0BFE, 0xCF8E, 0x4C8B, {0x90, 0xCC, 0x30, 0x25, 0xC2, 0x69, 0x28, 0x5A}};
inline constexpr MpGuid IID_ICompletionCallback{
    0x709582BA, 0xAF65, 0x43E6, {0xA2, 0x4C, 0xAB, 0x05, 0xF8, 0xD6, 0x98, 0x0B}};

// Answered by hosts of drawing GUI parts; nobody asks for it.
struct IMpGraphicsHostBase : vexa::IMpUnknown
{
protected:
    ~IMpGraphicsHostBase() = default;
};

// Told once when a menu, text entry or dialog closes.
struct ICompletionCallback : vexa::IMpUnknown
{
    virtual int32_t completed(int32_t result) = 0; // 0, or -3 when cancelled

protected:
    ~ICompletionCallback() = default;
};

// What a drawing GUI part may ask of its drawing frame.
struct IMpGraphicsHost : vexa::IMpUnknown
{
    virtual int32_t newFileDialog(int32_t dialogKind, void** out) = 0; // 0 open, 1 save
    virtual int32_t obtainDrawingFactory(void** out) = 0;              // not counted
    virtual int32_t markDirty(const MP1_RECT* rect) = 0;               // null: the whole part
    virtual int32_t reservedHostOp() = 0;                              // no effect
    virtual int32_t setCapture() = 0;
    virtual int32_t getCapture(int32_t* out) = 0; // non-zero when captured
    virtual int32_t releaseCapture() = 0;
    virtual int32_t newPopupMenu(const MP1_RECT* rect, void** out) = 0;
    virtual int32_t newTextEntry(const MP1_RECT* rect, void** out) = 0;
    virtual int32_t newOkCancelBox(int32_t dialogKind, void** out) = 0;

protected:
    ~IMpGraphicsHost() = default;
};

// Dialogs: popUp opens the dialog and returns at once; the callback hears the outcome once, later,
// from the host's run loop (a host without windows may tell it before popUp returns). The host keeps
// the dialog and the callback counted until then.
struct IMpPlatformMenu : vexa::IMpUnknown
{
    virtual int32_t appendItem(const char* text, int32_t id, int32_t flags) = 0;
    virtual int32_t setHorizontalAlign(int32_t align) = 0;
    virtual int32_t popUp(ICompletionCallback* callback) = 0;
    virtual int32_t chosenId() = 0; // the chosen item's id

protected:
    ~IMpPlatformMenu() = default;
};

struct IMpPlatformText : vexa::IMpUnknown
{
    virtual int32_t putText(const char* text) = 0;
    virtual int32_t fetchText(vexa::IString* out) = 0;
    virtual int32_t popUp(ICompletionCallback* callback) = 0;
    virtual int32_t setTextAlign(int32_t align) = 0;
    virtual int32_t setFontHeight(float height) = 0;

protected:
    ~IMpPlatformText() = default;
};

struct IMpFileDialog : vexa::IMpUnknown
{
    virtual int32_t appendFileType(const char* extension, const char* description) = 0; // "*": all files
    virtual int32_t setStartFileName(const char* name) = 0;
    virtual int32_t setStartFolder(const char* path) = 0;
    virtual int32_t popUp(ICompletionCallback* callback) = 0;
    virtual int32_t chosenPath(vexa::IString* out) = 0; // UTF-8; -2 when out is no IString

protected:
    ~IMpFileDialog() = default;
};

struct IMpOkCancelDialog : vexa::IMpUnknown
{
    virtual int32_t setCaption(const char* text) = 0;
    virtual int32_t setMessage(const char* text) = 0;
    virtual int32_t popUp(ICompletionCallback* callback) = 0;

protected:
    ~IMpOkCancelDialog() = default;
};

} // namespace vexa_gui
