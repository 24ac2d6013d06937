/*
 * Maps style-sheet categories to drawing text formats and keeps them. Sheets are read once per
 * path into sheets_. getTextFormat resolves a name through the sheet, then looks in formats_ under
 * (factory, resolved category name, sheet path), and builds the format with createStyledTextFormat
 * on a miss. FontCacheClient counts itself as a client and tracks the factory it draws with.
 * stopUsingFactory drops a factory's formats when that factory's user count reaches zero, and
 * removeClient clears every format when the last client goes.
 */
#include "packs/shapers/legacy_gui/font_cache.h"

#include "packs/shapers/legacy_gui/fitted_text_format.h"

#include "sdk/mp_string.h"

using namespace VexaDrawing_API;

namespace
{
int32_t weightOf(int32_t flags)
{
    // When both bold and light are set, neither alone matches, so the weight is normal.
    const int32_t bits = flags & (kFontBold | kFontLight);
    return bits == kFontBold ? MP1_FONT_WEIGHT_BOLD
                             : (bits == kFontLight ? MP1_FONT_WEIGHT_LIGHT : MP1_FONT_WEIGHT_NORMAL);
}

int32_t styleOf(int32_t flags)
{
#ifdef TS_OLDER_SHAPER_PACK
    constexpr int32_t kItalicStyle = MP1_FONT_STYLE_OBLIQUE;
#else
    constexpr int32_t kItalicStyle = MP1_FONT_STYLE_ITALIC;
#endif
    return (flags & kFontItalic) != 0 ? kItalicStyle : MP1_FONT_STYLE_NORMAL;
}
} // namespace

FontCache& FontCache::instance()
{
    static FontCache* cache = new FontCache();
    return *cache;
}

std::string FontCache::sheetPathOf(vexa::IMpUserInterfaceHost2* host)
{
    vexa_sdk::MpString path;
    // With a null host, or a failed lookup whose result is not checked, whatever path holds is
    // returned.
    if (host != nullptr)
        host->locateResource("global", "ImageMeta", &path);
    return path.str();
}

IMpFactory* FontCache::factoryOf(vexa_gui::IMpGraphicsHost* graphics)
{
    void* factory = nullptr;
    // A call that reports success but yields null passes null on; createStyledTextFormat then
    // answers an empty handle.
    if (graphics == nullptr || graphics->obtainDrawingFactory(&factory) != vexa::MP_OK)
        return nullptr;
    return static_cast<IMpFactory*>(factory);
}

const StyleSheet& FontCache::getStyleSheet(vexa::IMpUserInterfaceHost2* host)
{
    return getStyleSheetAt(host, sheetPathOf(host));
}

const StyleSheet& FontCache::getStyleSheetAt(vexa::IMpUserInterfaceHost2* host, const std::string& path)
{
    // The search is linear. Because sheets_ is a list, references already handed out stay valid
    // after emplace_back.
    for (const StyleSheet& sheet : sheets_)
        if (sheet.path == path)
            return sheet;
    // The sheet is stored before the file is opened, so a path whose file fails is cached with no
    // categories and never opened again.
    StyleSheet& sheet = sheets_.emplace_back();
    sheet.path = path;
    vexa::IProtectedFile2* file = nullptr;
    if (host != nullptr && host->openResourceFile(path.c_str(), &file) == vexa::MP_OK && file != nullptr)
    {
        readSkinStyleSheet(sheet.categories, file);
        file->release();
    }
    return sheet;
}

ApiHandle<IMpTextFormat> FontCache::answer(const Entry& entry, const FontCategory** category)
{
    if (category != nullptr)
        *category = entry.category.get();
    // The added reference belongs to the returned handle, so the caller and the cache entry each
    // hold one. The tests see exactly one reference left when the caller drops its handle.
    entry.format->addRef();
    return ApiHandle<IMpTextFormat>(entry.format.get());
}

ApiHandle<IMpTextFormat> FontCache::getTextFormat(vexa::IMpUserInterfaceHost2* host,
                                                  vexa_gui::IMpGraphicsHost* graphics,
                                                  const std::string& name, const FontCategory** category)
{
    if (category != nullptr)
        *category = nullptr;
    const StyleSheet& sheet = getStyleSheet(host);
    const FontCategory& found = sheet.findCategory(name);
    // The key uses the resolved category's name, not the asked one. So "TITLE" and "title", or any
    // two unknown names that resolve to "default", share a single entry.
    const auto entry = formats_.find(Key{factoryOf(graphics), found.name, sheet.path});
    if (entry != formats_.end())
        return answer(entry->second, category);
    return createStyledTextFormat(host, graphics, found, category);
}

ApiHandle<IMpTextFormat> FontCache::createCustomTextFormat(vexa::IMpUserInterfaceHost2* host,
                                                           vexa_gui::IMpGraphicsHost* graphics,
                                                           const std::string& name,
                                                           const FontCategory& record)
{
    // The copy is stored under the new name; an entry already there is overwritten at the
    // operator[] step below.
    FontCategory copy = record;
    copy.name = name;
    return createStyledTextFormat(host, graphics, copy, nullptr);
}

ApiHandle<IMpTextFormat> FontCache::getCustomTextFormat(vexa::IMpUserInterfaceHost2* host,
                                                        vexa_gui::IMpGraphicsHost* graphics,
                                                        const std::string& name,
                                                        const std::string& baseCategory,
                                                        const std::function<void(FontCategory&)>& customise,
                                                        const FontCategory** category)
{
    if (category != nullptr)
        *category = nullptr;
    // Custom formats are stored under their own name, so the lookup uses the asked name directly,
    // with no resolving through the sheet.
    const auto entry = formats_.find(Key{factoryOf(graphics), name, sheetPathOf(host)});
    if (entry != formats_.end())
        return answer(entry->second, category);
    FontCategory copy = getStyleSheet(host).findCategory(baseCategory);
    copy.name = name;
    // customise is always called; an empty function throws std::bad_function_call here, before
    // anything is cached.
    customise(copy);
    return createStyledTextFormat(host, graphics, copy, category);
}

ApiHandle<IMpTextFormat> FontCache::createStyledTextFormat(vexa::IMpUserInterfaceHost2* host,
                                                           vexa_gui::IMpGraphicsHost* graphics,
                                                           const FontCategory& category,
                                                           const FontCategory** stored)
{
    IMpFactory* factory = factoryOf(graphics);
    if (factory == nullptr)
        return {};
    const int32_t weight = weightOf(category.flags);
    const int32_t style = styleOf(category.flags);
    const std::vector<std::string> families =
        category.families.empty() ? std::vector<std::string>{"Arial"} : category.families;
    ApiHandle<IMpTextFormat> format;
    // Legacy mode uses category.size as the plain font size of the first family, with no probe and
    // no family check. A "plain" of size 11 becomes Tahoma at 11.
    if (category.legacyVerticalOffset)
    {
        FactoryHandle handle(factory);
        format = handle.createTextFormat(static_cast<float>(category.size), families.front().c_str(), weight,
                                         style, MP1_FONT_STRETCH_NORMAL);
    }
    else
    {
        // pixelHeight wins when positive, else gdiPixelHeight when above 1, else 1. For example,
        // pixelHeight 0 with gdiPixelHeight 16 gives 16.
        const float height =
            category.pixelHeight > 0.0f
                ? category.pixelHeight
                : (category.gdiPixelHeight > 1 ? static_cast<float>(category.gdiPixelHeight) : 1.0f);
        // A fresh FittedTextFormats is made per call, so families are listed and probed again for
        // every format built. Only the cached format avoids that work.
        FittedTextFormats fitted(factory);
        format =
            fitted.create(height, families, weight, style, MP1_FONT_STRETCH_NORMAL, category.fitCapHeight);
    }
    // A factory that makes no format leaves nothing cached; the caller gets an empty handle.
    if (!format)
        return {};
    // Centred takes precedence when both centred and right-aligned flags are set.
    format->setTextAlignment((category.flags & kFontCentred) != 0        ? MP1_TEXT_ALIGNMENT_CENTER
                             : (category.flags & kFontRightAligned) != 0 ? MP1_TEXT_ALIGNMENT_TRAILING
                                                                         : MP1_TEXT_ALIGNMENT_LEADING);
    format->setParagraphAlignment(category.paragraphAlignment);
    format->setWordWrapping(category.wordWrapping);

    // operator[] creates or overwrites the entry, which is how a custom format replaces an earlier
    // one of the same name. The path is looked up again through the host.
    Entry& entry = formats_[Key{factory, category.name, sheetPathOf(host)}];
    entry.format = std::move(format);
    // The stored copy is what getFontMetadata hands out; the pointer is valid until this entry is
    // erased or overwritten.
    entry.category = std::make_unique<FontCategory>(category);
    return answer(entry, stored);
}

void FontCache::removeClient()
{
    // The zero check makes an extra removeClient a no-op instead of driving the count negative.
    if (clients_ > 0 && --clients_ == 0)
        formats_.clear();
}

void FontCache::useFactory(IMpFactory* factory)
{
    if (factory != nullptr)
        ++factoryUsers_[factory];
}

void FontCache::stopUsingFactory(IMpFactory* factory)
{
    const auto users = factoryUsers_.find(factory);
    // An unknown factory, including null since useFactory never counts it, is ignored. A factory
    // that still has other users keeps its formats.
    if (users == factoryUsers_.end() || --users->second > 0)
        return;
    factoryUsers_.erase(users);
    // erase returns the next iterator, so entries can be removed while walking the map.
    for (auto entry = formats_.begin(); entry != formats_.end();)
        entry = std::get<0>(entry->first) == factory ? formats_.erase(entry) : std::next(entry);
}

// ---- FontCacheClient ----

FontCacheClient::FontCacheClient(std::function<vexa::IMpUserInterfaceHost2*()> host,
                                 std::function<vexa_gui::IMpGraphicsHost*()> graphics)
    : host_(std::move(host)), graphics_(std::move(graphics))
{
    FontCache::instance().addClient();
}

FontCacheClient::~FontCacheClient()
{
    FontCache& cache = FontCache::instance();
    // The factory is released first, dropping its formats if this was its last user, and then the
    // client count is decremented, which may clear all remaining formats.
    cache.stopUsingFactory(factory_);
    cache.removeClient();
}

void FontCacheClient::track(vexa_gui::IMpGraphicsHost* graphics)
{
    void* factory = nullptr;
    // The same factory as before changes nothing. A failed query keeps the previous factory
    // tracked.
    if (graphics == nullptr || graphics->obtainDrawingFactory(&factory) != vexa::MP_OK || factory == factory_)
        return;
    FontCache& cache = FontCache::instance();
    // The old factory's use is dropped before the new one is counted, so its formats leave if this
    // client was its last user.
    cache.stopUsingFactory(factory_);
    factory_ = static_cast<IMpFactory*>(factory);
    cache.useFactory(factory_);
}

ApiHandle<IMpTextFormat> FontCacheClient::getTextFormat(const std::string& category)
{
    vexa_gui::IMpGraphicsHost* graphics = graphics_();
    // Tracking comes before the lookup, so any format cached for this factory belongs to a factory
    // with a counted user.
    track(graphics);
    return FontCache::instance().getTextFormat(host_(), graphics, category);
}

const FontCategory* FontCacheClient::getFontMetadata(const std::string& category)
{
    vexa_gui::IMpGraphicsHost* graphics = graphics_();
    track(graphics);
    const FontCategory* found = nullptr;
    // The returned handle is discarded, but the cache keeps its own reference, so the metadata
    // pointer stays valid.
    FontCache::instance().getTextFormat(host_(), graphics, category, &found);
    return found;
}
