/*
 * Hosts one module's GUI part for tests. The constructor creates the part through the factory and
 * attaches this object as its host. The host then records every pin value the part sends, and can
 * echo input pins back into the part. It serves resources from an in-memory map, counts repaints
 * and keeps a capture flag. When creation fails, module_ stays null; deliver must not be called
 * then.
 */
#include "packs/shapers/legacy_gui/testing/gui_test_host.h"

#include "packs/shapers/factory/testing/sent_texts.h"

#include <algorithm>

namespace shaper_testing
{

namespace
{
// The editor's module views refuse to pass values on deeper than this.
constexpr int32_t kMaxEchoDepth = 10;
} // namespace

// On any failure the constructor returns early with module_ null, and createResult_ keeps the
// factory's answer. The created object is released once the GUI interface has been asked for, so
// module_ holds only the reference that queryInterface returned. The graphics interface is
// optional.
GuiTestHost::GuiTestHost(vexa::IMpUnknown* factory, const char16_t* moduleId, std::set<int32_t> inputPins)
    : inputPins_(std::move(inputPins))
{
    void* found = nullptr;
    if (factory == nullptr || factory->queryInterface(vexa::IID_IMpFactory2, &found) != vexa::MP_OK)
        return;
    void* object = nullptr;
    createResult_ =
        static_cast<vexa::IMpFactory2*>(found)->createModule(moduleId, vexa::MP_SUBTYPE_GUI, &object);
    if (createResult_ != vexa::MP_OK || object == nullptr)
        return;
    auto* unknown = static_cast<vexa::IMpUnknown*>(object);
    void* gui = nullptr;
    unknown->queryInterface(vexa::IID_IMpUserInterface2B, &gui);
    unknown->release();
    module_ = static_cast<vexa::IMpUserInterface2B*>(gui);
    if (module_ == nullptr)
        return;
    void* graphics = nullptr;
    if (module_->queryInterface(vexa_gui_api::IID_IMpGraphics2, &graphics) == vexa::MP_OK)
        graphics_ = static_cast<vexa_gui_api::IMpGraphics2*>(graphics);
    module_->attachHost(static_cast<vexa::IMpUserInterfaceHost2*>(this));
}

GuiTestHost::~GuiTestHost()
{
    if (graphics_ != nullptr)
        graphics_->release();
    if (module_ != nullptr)
        module_->release();
#ifndef _WIN32
    if (image_ != nullptr)
        cairo_surface_destroy(image_);
#endif
}

void GuiTestHost::deliver(int32_t pinId, const void* data, int32_t size)
{
    // The value is stored first and the change is reported after it, so the part reads the new
    // bytes when it is notified.
    module_->receivePinValue(pinId, 0, size, data);
    module_->pinValueChanged(pinId, 0);
}

int32_t GuiTestHost::sentCount(int32_t pinId) const
{
    return static_cast<int32_t>(
        std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.pinId == pinId; }));
}

std::vector<std::u16string> GuiTestHost::texts(int32_t pinId) const
{
    return textsSentOn(sent, pinId);
}

std::u16string GuiTestHost::lastText(int32_t pinId) const
{
    const auto all = texts(pinId);
    return all.empty() ? std::u16string() : all.back();
}

int32_t GuiTestHost::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (iid == vexa::IID_IMpUserInterfaceHost2 || iid == vexa::IID_IMpUnknown)
        *out = static_cast<vexa::IMpUserInterfaceHost2*>(this);
    else if (iid == vexa_gui::IID_IMpGraphicsHost)
        *out = static_cast<vexa_gui::IMpGraphicsHost*>(this);
    else if (iid == vexa::IID_IMpUserInterfaceHost)
        *out = static_cast<vexa::IMpUserInterfaceHost*>(this);
    else
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    return vexa::MP_OK;
}

int32_t GuiTestHost::sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    sent.push_back({pinId, std::vector<uint8_t>(bytes, bytes + size)});
    // Only pins in inputPins_ are echoed, and only while echo is set. The part may send again
    // while handling the echo, and echoDepth_ stops that recursion after kMaxEchoDepth nested
    // deliveries.
    if (echo && inputPins_.count(pinId) != 0 && echoDepth_ < kMaxEchoDepth)
    {
        ++echoDepth_;
        // The delivered bytes are a copy held here, not the part's own buffer.
        const std::vector<uint8_t> copy(bytes, bytes + size);
        deliver(pinId, copy.data(), size);
        --echoDepth_;
    }
    return vexa::MP_OK;
}

int32_t GuiTestHost::queryHandle(int32_t* out)
{
    *out = 7;
    return vexa::MP_OK;
}

int32_t GuiTestHost::locateResource(const char* name, const char* kind, vexa::IString* out)
{
    // Only the "global" "ImageMeta" lookup is answered, and only when styleSheetPath is set. Every
    // other lookup fails.
    if (std::string(name) != "global" || std::string(kind) != "ImageMeta" || styleSheetPath.empty())
        return vexa::MP_FAIL;
    out->assignBytes(styleSheetPath.data(), static_cast<int32_t>(styleSheetPath.size()));
    return vexa::MP_OK;
}

namespace
{
// A counted read-only file over a copy of some text.
class MemoryFile final : public vexa::IProtectedFile2
{
public:
    // The file starts with one reference, which belongs to whoever receives it. queryInterface
    // adds one, and release deletes the file at zero.
    explicit MemoryFile(std::string content) : content_(std::move(content)) {}
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (iid != vexa::IID_IProtectedFile2 && iid != vexa::IID_IMpUnknown)
            return vexa::MP_NOSUPPORT;
        *out = this;
        addRef();
        return vexa::MP_OK;
    }
    int32_t addRef() override { return ++refs_; }
    int32_t release() override
    {
        const int32_t count = --refs_;
        if (count == 0)
            delete this;
        return count;
    }
    int32_t readBytes(void* buffer, int64_t count, int64_t* bytesRead) override
    {
        // At most the remaining bytes are copied: with 10 bytes of content, position 6 and count
        // 8, 4 bytes are copied.
        const auto n =
            static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(content_.size() - position_)));
        std::memcpy(buffer, content_.data() + position_, n);
        position_ += n;
        if (bytesRead != nullptr)
            *bytesRead = static_cast<int64_t>(n);
        return vexa::MP_OK;
    }
    // Seeking is not supported, so reads only move forward.
    int32_t seekTo(int32_t, int32_t, int64_t*) override { return vexa::MP_FAIL; }
    int32_t fileSize(int64_t* out) override
    {
        *out = static_cast<int64_t>(content_.size());
        return vexa::MP_OK;
    }

private:
    std::string content_;
    size_t position_ = 0;
    int32_t refs_ = 1;
};
} // namespace

// Each successful open counts in filesOpened. The returned file carries its single reference,
// which the caller must release.
int32_t GuiTestHost::openResourceFile(const char* path, vexa::IProtectedFile2** out)
{
    *out = nullptr;
    const auto found = resources.find(path);
    if (found == resources.end())
        return vexa::MP_FAIL;
    ++filesOpened;
    *out = new MemoryFile(found->second);
    return vexa::MP_OK;
}

int32_t GuiTestHost::obtainDrawingFactory(void** out)
{
    // When factoryOverride is set, it replaces the built-in drawingFactory.
    if (factoryOverride != nullptr)
    {
        *out = factoryOverride;
        return vexa::MP_OK;
    }
    *out = static_cast<VexaDrawing_API::IMpFactory*>(&drawingFactory);
    return vexa::MP_OK;
}

// The rectangle is ignored; only the number of calls is counted.
int32_t GuiTestHost::markDirty(const MP1_RECT*)
{
    ++repaints;
    return vexa::MP_OK;
}

int32_t GuiTestHost::setCapture()
{
    captured = true;
    return vexa::MP_OK;
}

int32_t GuiTestHost::getCapture(int32_t* out)
{
    *out = captured ? 1 : 0;
    return vexa::MP_OK;
}

int32_t GuiTestHost::releaseCapture()
{
    captured = false;
    return vexa::MP_OK;
}

int32_t GuiTestHost::expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out)
{
    const std::u16string given(name);
    std::u16string path = given;
    // A name containing "://" or any colon, or one that starts with '/', is used as given. Any
    // other name is put under pluginFolder: "skin/a.txt" under "/p" gives "/p/skin/a.txt".
    if (given.find(u"://") == std::u16string::npos && given.find(u':') == std::u16string::npos &&
        !given.starts_with(u"/"))
        path = std::u16string(pluginFolder.begin(), pluginFolder.end()) + u"/" + given;
    // The terminator needs room too: the 13 characters of "/p/skin/a.txt" need maxChars of at
    // least 14.
    if (static_cast<int32_t>(path.size()) >= maxChars)
        return vexa::MP_FAIL;
    std::copy(path.begin(), path.end(), out);
    out[path.size()] = 0;
    return vexa::MP_OK;
}

} // namespace shaper_testing
