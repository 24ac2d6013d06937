#pragma once
// The pack's font cache: turns a style-sheet category into a drawing-API text format and keeps it,
// per (drawing factory, category, style sheet), so a GUI module can ask on every paint. Style sheets
// are read once per path. Formats belong to the factory that made them: the cache counts, per
// factory, the clients that use it and releases that factory's formats when its last client goes,
// so it never serves a format of a factory that is gone (a new factory may reuse the old address).
// [UI thread; only the cache's one-time construction is guarded]

#include "packs/shapers/legacy_gui/skin_style_sheet.h"

#include "sdk/drawing_holders.h"
#include "sdk/mp_gui_api.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

class FontCache
{
public:
    // The process-wide cache, made on first use and never destroyed (formats must not be released
    // after their factories are gone; clients release them before that).
    static FontCache& instance();

    // The style sheet of the current skin: the resource "global" of kind "ImageMeta". A path whose
    // file cannot be opened still gets a sheet (only the built-in category) and is not tried again.
    const StyleSheet& getStyleSheet(vexa::IMpUserInterfaceHost2* host);
    const StyleSheet& getStyleSheetAt(vexa::IMpUserInterfaceHost2* host, const std::string& path);

    // A counted reference to the category's format (empty when the host has no drawing factory or
    // the factory makes no format); `category` receives the cached copy it was made from.
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat>
    getTextFormat(vexa::IMpUserInterfaceHost2* host, vexa_gui::IMpGraphicsHost* graphics,
                  const std::string& name, const FontCategory** category = nullptr);
    // A format made from a copy of `record` named `name`, stored under that name (replacing one
    // stored there before).
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat>
    createCustomTextFormat(vexa::IMpUserInterfaceHost2* host, vexa_gui::IMpGraphicsHost* graphics,
                           const std::string& name, const FontCategory& record);
    // The format stored under `name`, else one made from the base category (as findCategory finds
    // it) renamed `name` and edited by `customise` (an empty one throws std::bad_function_call).
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat>
    getCustomTextFormat(vexa::IMpUserInterfaceHost2* host, vexa_gui::IMpGraphicsHost* graphics,
                        const std::string& name, const std::string& baseCategory,
                        const std::function<void(FontCategory&)>& customise,
                        const FontCategory** category = nullptr);

    // Client counting: every FontCacheClient is counted while it lives; when the count falls to 0
    // every cached format is released (the style sheets stay).
    void addClient() { ++clients_; }
    void removeClient();
    // A client draws with `factory` from now on; when a factory's last user stops using it, its
    // formats are released.
    void useFactory(VexaDrawing_API::IMpFactory* factory);
    void stopUsingFactory(VexaDrawing_API::IMpFactory* factory);

    int32_t clientCount() const { return clients_; }
    size_t formatCount() const { return formats_.size(); }

private:
    FontCache() = default;

    struct Entry
    {
        VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat> format;
        std::unique_ptr<FontCategory> category;
    };
    using Key = std::tuple<VexaDrawing_API::IMpFactory*, std::string, std::string>;

    static VexaDrawing_API::IMpFactory* factoryOf(vexa_gui::IMpGraphicsHost* graphics);
    static std::string sheetPathOf(vexa::IMpUserInterfaceHost2* host);
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat>
    createStyledTextFormat(vexa::IMpUserInterfaceHost2* host, vexa_gui::IMpGraphicsHost* graphics,
                           const FontCategory& category, const FontCategory** stored);
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat> answer(const Entry& entry,
                                                                      const FontCategory** category);

    std::list<StyleSheet> sheets_; // a list: sheets handed out stay where they are
    std::map<Key, Entry> formats_;
    std::map<VexaDrawing_API::IMpFactory*, int32_t> factoryUsers_;
    int32_t clients_ = 0;
};

// A mixin of a drawing GUI module: asks the cache for its categories' formats with its own hosts,
// counted as a client while it lives.
class FontCacheClient
{
public:
    // `host` and `graphics` give the module's hosts once it is attached (they may answer null before).
    FontCacheClient(std::function<vexa::IMpUserInterfaceHost2*()> host,
                    std::function<vexa_gui::IMpGraphicsHost*()> graphics);
    ~FontCacheClient();
    FontCacheClient(const FontCacheClient&) = delete;
    FontCacheClient& operator=(const FontCacheClient&) = delete;

    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat> getTextFormat(const std::string& category);
    // The cached copy of the category the format was made from; valid while the cache keeps it. Null
    // when no format could be made.
    const FontCategory* getFontMetadata(const std::string& category);

private:
    void track(vexa_gui::IMpGraphicsHost* graphics);

    std::function<vexa::IMpUserInterfaceHost2*()> host_;
    std::function<vexa_gui::IMpGraphicsHost*()> graphics_;
    VexaDrawing_API::IMpFactory* factory_ = nullptr;
};
