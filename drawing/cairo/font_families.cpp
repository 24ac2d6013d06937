/*
 * Builds a catalogue of installed font families from fontconfig and picks substitutes for names
 * that are not installed. The constructor lists every font with its family names and their
 * language tags, and keeps one English name per font. It then sorts the names without regard to
 * case, drops names that are equal ignoring ASCII case, and stores a lower-cased copy for the
 * lookups in contains. substitute maps the generic names to classic faces and asks fontconfig for
 * its best match at a light, regular or bold weight, caching the lower-cased result per requested
 * string.
 */
#include "drawing/cairo/font_families.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

namespace vexa::drawing
{

namespace
{

// Deleter for the Pattern alias, so a pattern is destroyed on every return path, including the
// early return in substitute.
struct PatternFree
{
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// The family name of `pattern` whose language is English, or empty.
std::string englishFamily(FcPattern* pattern)
{
    FcChar8* family = nullptr;
    // Walks the family names by index until fontconfig reports no value at i; a pattern with no
    // family at all yields the empty string.
    for (int32_t i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    {
        FcChar8* lang = nullptr;
        // The i-th language tag is read for the i-th family name; the rfind test at position 0 is
        // a prefix check, so "en" and "en-us" both count as English.
        const bool tagged = FcPatternGetString(pattern, FC_FAMILYLANG, i, &lang) == FcResultMatch;
        // Fonts that do not tag their names name themselves in English.
        if (!tagged || std::string(reinterpret_cast<const char*>(lang)).rfind("en", 0) == 0)
            return reinterpret_cast<const char*>(family);
    }
    return {};
}

// Orders by the lower-cased text and breaks ties with the exact text, so "Arial" sorts before
// "arial" ('A' < 'a') and the order is fixed for std::unique below.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    const std::string la = asciiLower(a), lb = asciiLower(b);
    return la != lb ? la < lb : a < b;
}

struct GenericFace
{
    const char* requested;
    const char* face;
};

// The classic face behind each generic family name.
constexpr GenericFace kGenericFaces[] = {{"serif", "Times New Roman"},
                                         {"sans-serif", "Arial"},
                                         {"cursive", "Zapf-Chancery"},
                                         {"fantasy", "Western"},
                                         {"monospace", "Courier New"}};

} // namespace

// Only the bytes 'A' to 'Z' change, so bytes of multi-byte UTF-8 characters pass through as they
// are.
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

FontFamilies::FontFamilies()
{
    // An empty pattern matches every installed font, so the list covers them all.
    Pattern all(FcPatternCreate());
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, all.get(), objects);
    FcObjectSetDestroy(objects);
    if (fonts != nullptr)
    {
        for (int32_t i = 0; i < fonts->nfont; ++i)
        {
            std::string name = englishFamily(fonts->fonts[i]);
            if (!name.empty())
                names_.push_back(std::move(name));
        }
        FcFontSetDestroy(fonts);
    }
    // Sorting must come first: std::unique removes only adjacent duplicates, and both steps use
    // the same lower-cased key, so case variants sit together. Of "Arial" and "arial", the first
    // kept is "Arial".
    std::sort(names_.begin(), names_.end(), lessIgnoringCase);
    names_.erase(std::unique(names_.begin(), names_.end(),
                             [](const std::string& a, const std::string& b)
                             { return asciiLower(a) == asciiLower(b); }),
                 names_.end());
    // lowerNames_ is index-parallel to names_ and is only the lookup key for contains.
    for (const std::string& name : names_)
        lowerNames_.push_back(asciiLower(name));
}

bool FontFamilies::contains(const std::string& family) const
{
    // Linear search over the lower-cased names; "ARIAL" and "arial" both find "Arial".
    return std::find(lowerNames_.begin(), lowerNames_.end(), asciiLower(family)) != lowerNames_.end();
}

std::string FontFamilies::substitute(const std::string& requested, int32_t weight)
{
    // The cache key is the requested string alone, so a later call with another weight returns the
    // family found for the first call.
    if (auto cached = substitutions_.find(requested); cached != substitutions_.end())
        return cached->second;

    std::string face = requested;
    // Exact, case-sensitive comparison: "Serif" is not a generic name and is looked up as itself.
    for (const GenericFace& generic : kGenericFaces)
        if (requested == generic.requested)
            face = generic.face;

    Pattern wanted(FcPatternCreate());
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // Light below semi-light, bold above semi-bold, the regular face otherwise.
    if (weight < 350)
        FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_LIGHT);
    else if (weight > 600)
        FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
    // Configuration rules are applied first and defaults then fill what is still unset, as
    // FcFontMatch expects a fully substituted pattern.
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(nullptr, wanted.get(), &result));
    const std::string family = found ? englishFamily(found.get()) : std::string();
    // Failures are not cached, so the same name is asked of fontconfig again on the next call.
    if (family.empty())
        return requested;
    return substitutions_[requested] = asciiLower(family);
}

} // namespace vexa::drawing
