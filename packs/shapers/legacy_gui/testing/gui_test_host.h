#pragma once
// The editor's module view as one of the pack's GUI modules sees it, for tests: it creates the
// module through the pack's factory, delivers pin values as the editor does, hands every value the
// module writes to one of its own input pins straight back to it, records what the module sent,
// tracks the pointer capture, counts repaints, completes file names into a chosen plug-in folder
// and hands out the drawing layer's factory. In the Linux build it also draws the module off-screen
// through the Cairo form, recording each drawing operation (the tests that draw pin Cairo's fonts).
// [test thread]

#include "packs/shapers/legacy_gui/testing/recording_context.h"

#ifdef _WIN32
#include "drawing/direct2d/factory.h"
#else
#include "drawing/cairo/factory.h"
#include <cairo.h>
#endif
#include "sdk/mp_gui_api.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace shaper_testing
{

class GuiTestHost final : public vexa::IMpUserInterfaceHost2,
                          public vexa_gui::IMpGraphicsHost,
                          public vexa::IMpUserInterfaceHost
{
public:
    struct Sent
    {
        int32_t pinId;
        std::vector<uint8_t> bytes;
    };

    // Creates `moduleId` (subtype 2) through `factory` (IMpFactory2 reachable) and attaches it;
    // `inputPins` are the pins whose writes come back to the module.
    GuiTestHost(vexa::IMpUnknown* factory, const char16_t* moduleId, std::set<int32_t> inputPins);
    ~GuiTestHost();
    GuiTestHost(const GuiTestHost&) = delete;
    GuiTestHost& operator=(const GuiTestHost&) = delete;

    int32_t createResult() const { return createResult_; }
    vexa::IMpUserInterface2B* module() const { return module_; }
    vexa_gui_api::IMpGraphics2* graphics() const { return graphics_; }

    // Delivers a value as the editor does: receivePinValue, then pinValueChanged.
    void deliver(int32_t pinId, const void* data, int32_t size);
    void setText(int32_t pinId, const std::u16string& text)
    {
        deliver(pinId, text.data(), static_cast<int32_t>(text.size() * 2));
    }
    void setInt(int32_t pinId, int32_t value) { deliver(pinId, &value, 4); }
    void setFloat(int32_t pinId, float value) { deliver(pinId, &value, 4); }
    void setBool(int32_t pinId, bool value) { deliver(pinId, &value, 1); }

    // What the module sent.
    std::vector<Sent> sent;
    int32_t sentCount(int32_t pinId) const;
    bool hasSent(int32_t pinId) const { return sentCount(pinId) > 0; }
    std::u16string lastText(int32_t pinId) const;
    std::vector<std::u16string> texts(int32_t pinId) const;
    int32_t lastInt(int32_t pinId) const { return lastAs<int32_t>(pinId); }
    float lastFloat(int32_t pinId) const { return lastAs<float>(pinId); }
    bool lastBool(int32_t pinId) const { return lastAs<bool>(pinId); }

    int32_t repaints = 0;
    bool captured = false;
    // Whether writes to input pins come back (the editor's module view always does this).
    bool echo = true;

#ifndef _WIN32
    // Places the module at (0, 0, width, height) and draws it into a fresh off-screen image of that
    // size, recording into `log` (cleared first). Answers renderTo's result.
    int32_t render(int32_t width, int32_t height);
    DrawLog log;
    // The last rendered image's stored pixel (premultiplied b, g, r, a).
    uint32_t pixel(int32_t x, int32_t y) const;
    uint8_t alphaAt(int32_t x, int32_t y) const
    {
        return static_cast<uint8_t>(pixel(x, y) >> 24);
    }
#endif

    // The folder that file names without a folder are completed into, as the plug-in's folder.
    std::string pluginFolder;

    // IMpUserInterfaceHost2
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override
    {
        return 1;
    }
    int32_t release() override
    {
        return 1;
    }
    int32_t sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t voice) override;
    int32_t reservedHostOp1() override
    {
        return vexa::MP_FAIL;
    }
    int32_t queryHandle(int32_t* out) override;
    int32_t postMessageToAudio(int32_t, int32_t, const void*) override
    {
        return vexa::MP_OK;
    }
    int32_t reservedHostOp2() override
    {
        return vexa::MP_OK;
    }
    // "global" of kind "ImageMeta" gives styleSheetPath (empty text when that is empty).
    int32_t locateResource(const char* name, const char* kind, vexa::IString* out) override;
    // A file of `resources` by path; -1 for another path.
    int32_t openResourceFile(const char* path, vexa::IProtectedFile2** out) override;
    int32_t resolveResource(const char*, const char*, vexa::IString*) override
    {
        return vexa::MP_FAIL;
    }
    int32_t reservedHostOp3() override
    {
        return vexa::MP_OK;
    }

    // IMpGraphicsHost
    int32_t newFileDialog(int32_t, void**) override
    {
        return vexa::MP_FAIL;
    }
    int32_t obtainDrawingFactory(void** out) override;
    int32_t markDirty(const MP1_RECT*) override;
    int32_t reservedHostOp() override
    {
        return vexa::MP_OK;
    }
    int32_t setCapture() override;
    int32_t getCapture(int32_t* out) override;
    int32_t releaseCapture() override;
    int32_t newPopupMenu(const MP1_RECT*, void**) override
    {
        return vexa::MP_FAIL;
    }
    int32_t newTextEntry(const MP1_RECT*, void**) override
    {
        return vexa::MP_FAIL;
    }
    int32_t newOkCancelBox(int32_t, void**) override
    {
        return vexa::MP_FAIL;
    }

    // IMpUserInterfaceHost (the older host: file-name completion)
    int32_t reservedLegacyOp1() override
    {
        return vexa::MP_FAIL;
    }
    int32_t queryHostName(int32_t, char16_t*) override
    {
        return vexa::MP_FAIL;
    }
    int32_t queryHostVersion(int32_t*) override
    {
        return vexa::MP_FAIL;
    }
    int32_t reservedLegacyOp2() override
    {
        return vexa::MP_FAIL;
    }
    // A name holding neither "://" nor ":" gets the plug-in folder in front, when it does not
    // start with "/"; -1 when the result does not fit into maxChars characters.
    int32_t expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out) override;
    int32_t reservedLegacyOp3() override
    {
        return vexa::MP_FAIL;
    }
    int32_t queryViewValue(int32_t*) override
    {
        return vexa::MP_FAIL;
    }
    int32_t openDataFile(const char16_t*, vexa::IProtectedFile**) override
    {
        return vexa::MP_FAIL;
    }

    vexa::drawing::Factory drawingFactory;
    // When set, handed out instead of drawingFactory.
    VexaDrawing_API::IMpFactory* factoryOverride = nullptr;

    // The skin's files: path -> content.
    std::string styleSheetPath;
    std::map<std::string, std::string> resources;
    int32_t filesOpened = 0;

private:
    template <class T> T lastAs(int32_t pinId) const
    {
        T value{};
        for (const Sent& s : sent)
            if (s.pinId == pinId && s.bytes.size() == sizeof(T))
                std::memcpy(&value, s.bytes.data(), sizeof(T));
        return value;
    }

    vexa::IMpUserInterface2B* module_ = nullptr;
    vexa_gui_api::IMpGraphics2* graphics_ = nullptr;
    int32_t createResult_ = vexa::MP_FAIL;
    std::set<int32_t> inputPins_;
    int32_t echoDepth_ = 0;
#ifndef _WIN32
    cairo_surface_t* image_ = nullptr;
#endif
};

} // namespace shaper_testing
