/*
 * Makes text formats whose line height (ascent plus descent) or cap height equals a requested
 * pixel height, using the first installed family of a list. Installed families are listed once
 * through the factory's second interface and kept as keys of table_. Each family's size factors
 * are measured lazily with a probe format at kProbeSize and reused. create chooses a family,
 * measures it if needed, and builds the real format at the requested height times the factor.
 */
#include "packs/shapers/legacy_gui/fitted_text_format.h"

#include "sdk/mp_string.h"

using namespace VexaDrawing_API;

namespace
{
constexpr float kProbeSize = 32.0f;

// kProbeSize over a measured height; 1 when the height is not a usable number.
float factorFor(float height)
{
    // The bounds also reject NaN and infinity, because both comparisons fail. Example: a probe at
    // 32 measuring 36.8 gives a factor of about 0.8696.
    return height > 0.0f && height < 1e6f ? kProbeSize / height : 1.0f;
}
} // namespace

FittedTextFormats::~FittedTextFormats()
{
    // factory2_ came from queryInterface, and this object releases it here.
    if (factory2_ != nullptr)
        factory2_->release();
}

bool FittedTextFormats::listFamilies(const std::vector<std::string>& families)
{
    if (factory2_ == nullptr && factory_)
    {
        void* found = nullptr;
        if (factory_->queryInterface(IID_IMpFactory2, &found) == vexa::MP_OK)
        {
            factory2_ = static_cast<IMpFactory2*>(found);
            // "Arial" is entered as known, so the fallback call in create finds it even when the
            // factory does not list it.
            table_.emplace("Arial", Factors{});
            vexa_sdk::MpString name;
            for (int32_t i = 0; factory2_->fontFamilyNameAt(i, &name) == vexa::MP_OK; ++i)
                table_.emplace(name.str(), Factors{});
        }
    }
    // Without the second interface, the first asked family is trusted. An empty list returns
    // false, so create falls back.
    if (factory2_ == nullptr)
    {
        // Without the family list, the first family is used unchecked.
        if (families.empty())
            return false;
        table_.emplace(families.front(), Factors{});
    }
    return true;
}

ApiHandle<IMpTextFormat> FittedTextFormats::create(float pixelHeight,
                                                   const std::vector<std::string>& families, int32_t weight,
                                                   int32_t style, int32_t stretch, bool fitCapHeight)
{
    static const std::vector<std::string> kFallback{"Arial"};
    if (!factory_)
        return {};
    const std::string* family = nullptr;
    if (listFamilies(families))
        for (const std::string& name : families)
            if (table_.count(name) != 0)
            {
                family = &name;
                break;
            }
    // The address check stops the fallback call from recursing again, so there is at most one
    // level of fallback.
    if (family == nullptr)
        return &families == &kFallback ? ApiHandle<IMpTextFormat>()
                                       : create(pixelHeight, kFallback, weight, style, stretch, fitCapHeight);

    auto& factors = table_[*family];
    // A zero line factor marks an unmeasured family. A failed probe stores 1 and 1, so the probe
    // is not retried.
    if (factors.line == 0.0f)
    {
        MP1_FONT_METRICS metrics{};
        ApiHandle<IMpTextFormat> probe =
            factory_.createTextFormat(kProbeSize, family->c_str(), weight, style, stretch);
        if (probe && probe->queryFontMetrics(&metrics) == vexa::MP_OK)
        {
            factors = {factorFor(metrics.ascent + metrics.descent), factorFor(metrics.capHeight)};
        }
        else
        {
            factors = {1.0f, 1.0f};
        }
    }
    // With a line factor of 0.8696, a request for 18 pixels is made at size 15.65.
    ApiHandle<IMpTextFormat> format = factory_.createTextFormat(
        pixelHeight * (fitCapHeight ? factors.cap : factors.line), family->c_str(), weight, style, stretch);
    if (format)
        format->setLineSpacing(-512.0f, 0.0f);
    return format;
}
