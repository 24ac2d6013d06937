// Fuzz target of the shaper pack's file readers: any bytes as a skin style sheet, an image metadata
// file, a shape file and a waveshaper's shape pin. Every category read has a family; a shape file's
// shape, printed again, reads back as a shape of the same number of nodes; a shape pin's table, in
// every interpolation, is finite and its block lookup gives the sample-by-sample lookup; the shared
// table a waveshaper holds for the pin's text, found again by a second holder of the same text, is
// that table bit for bit; and the waveshaper module itself, sent the text on its shape pin in the
// middle of a block, shapes with that table from there on (with silence before it and for a text
// that is no shape); offered the pin's bytes as a start value before its first block, any length,
// it prepares without fault; and its list moved from mode to mode, back and forth and out of range,
// shapes with the table of each mode from the sample it moves on.

#include "packs/shapers/factory/testing/shaper_test_support.h"
#include "packs/shapers/files/shape_file.h"
#include "packs/shapers/legacy_gui/skin_style_sheet.h"
#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_table.h"
#include "packs/shapers/shapes/shared_shape_tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int32_t kShapePin = 0;
constexpr int32_t kInPin = 1;
constexpr int32_t kOutPin = 4;
constexpr int32_t kBlock = 64;
constexpr int32_t kTextAt = 21; // a sample within the block, not on a group of four

const std::vector<SdkTestHost::Pin> kWaveshaperPins = {
    {kShapePin, vexa::MP_IN, vexa::MP_DT_TEXT}, {kInPin, vexa::MP_IN, vexa::MP_DT_AUDIO},
    {2, vexa::MP_IN, vexa::MP_DT_AUDIO},        {3, vexa::MP_IN, vexa::MP_DT_ENUM},
    {kOutPin, vexa::MP_OUT, vexa::MP_DT_AUDIO}, {5, vexa::MP_OUT, vexa::MP_DT_AUDIO},
};

// The waveshaper module through the SDK test host, sent `text` on its shape pin (read in place as
// it arrives) at kTextAt of its second block in interpolation `mode`: every sample from there on is
// the lookup in `table` (null for silence), every one before it silence.
void shapeThroughTheModule(const std::u16string& text, int32_t mode, const float* table)
{
    SdkTestHost host(packFactoryUnknown(), u"KV_Waveshaper", kWaveshaperPins, kBlock);
    host.sendStreaming(kInPin, true);
    host.sendInt(3, mode);
    for (int32_t n = 0; n < kBlock; ++n)
        host.input(kInPin)[n] = -0.6f + 1.2f * static_cast<float>(n) / kBlock;
    host.runBlock();
    host.sendText(kShapePin, text, kTextAt);
    host.runBlock();
    for (int32_t n = 0; n < kBlock; ++n)
    {
        const float in = host.input(kInPin)[n];
        const float expected =
            n < kTextAt || table == nullptr ? 0.0f : lookupShapeTable(table, in + 0.5f) * 0.5f;
        if (host.output(kOutPin)[n] != expected)
            std::abort();
    }
}
// The waveshaper holding `text` (`count` nodes) in Linear, its list then moved to each of `modes` at
// kTextAt of a block of its own: every sample from there on is the lookup in the shape's table in
// that mode (any mode above Lagrange taken as Lagrange), every one before it the lookup in the mode
// before, also when a list moved back finds its table kept or another mode draws the same curve.
void switchModesThroughTheModule(const std::u16string& text, const ShapeNodes& nodes, int32_t count,
                                 const std::vector<int32_t>& modes)
{
    SdkTestHost host(packFactoryUnknown(), u"KV_Waveshaper", kWaveshaperPins, kBlock);
    host.sendStreaming(kInPin, true);
    host.sendInt(3, kInterpolationLinear);
    for (int32_t n = 0; n < kBlock; ++n)
        host.input(kInPin)[n] = -0.6f + 1.2f * static_cast<float>(n) / kBlock;
    host.sendText(kShapePin, text);
    host.runBlock();
    std::vector<float> before(kShapeTableSize);
    std::vector<float> after(kShapeTableSize);
    buildTable(nodes.data(), count, kInterpolationLinear, before.data());
    for (const int32_t mode : modes)
    {
        buildTable(nodes.data(), count, std::min(mode, int32_t{kInterpolationLagrange}), after.data());
        host.sendInt(3, mode, kTextAt);
        host.runBlock();
        for (int32_t n = 0; n < kBlock; ++n)
        {
            const float* table = n < kTextAt ? before.data() : after.data();
            if (host.output(kOutPin)[n] != lookupShapeTable(table, host.input(kInPin)[n] + 0.5f) * 0.5f)
                std::abort();
        }
        before.swap(after);
    }
}

// A fresh waveshaper offered `size` bytes as its shape pin's start value, as the engine offers the
// values queued for time 0 before the first block, then run a block.
void prepareThroughTheModule(const uint8_t* data, std::size_t size)
{
    SdkTestHost host(packFactoryUnknown(), u"KV_Waveshaper", kWaveshaperPins, kBlock);
    void* startValues = nullptr;
    if (host.module() == nullptr ||
        host.module()->queryInterface(vexa::IID_IMpStartValues, &startValues) != 0)
        std::abort();
    // The engine's event storage is aligned for the text it carries.
    std::vector<char16_t> aligned(size / sizeof(char16_t) + 1);
    std::memcpy(aligned.data(), data, size);
    static_cast<vexa::IMpStartValues*>(startValues)
        ->prepareStartValue(kShapePin, static_cast<int32_t>(size), aligned.data());
    static_cast<vexa::IMpStartValues*>(startValues)->release();
    host.runBlock();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::vector<FontCategory> categories;
    readSkinStyleSheetText(categories, bytes);
    for (const FontCategory& category : categories)
        if (category.families.empty())
            std::abort();
    ImageMetadata metadata;
    readImageMetadataText(metadata, bytes);

    std::u16string text(bytes.begin(), bytes.end());
    for (char16_t& c : text)
        c &= 0xFF;
    const int32_t interpolation = interpolationOfShapeFile(text);
    if (interpolation < -1 || interpolation > 3)
        std::abort();
    const std::u16string shape = normaliseShapeText(text);
    if (!shape.empty())
    {
        ShapeNodes nodes;
        const int32_t count = parseShapeNodes(text, -5.0f, 5.0f, -5.0f, 5.0f, nodes);
        if (count < 2 || parseShapeNodes(shape, -5.0f, 5.0f, -5.0f, 5.0f, nodes) != count)
            std::abort();
    }

    prepareThroughTheModule(data, size);

    ShapeNodes tableNodes;
    const int32_t tableCount = parseTableShape(text, tableNodes);
    if (tableCount >= 2)
    {
        // Inputs across the table, beyond both ends and not a number.
        float in[13] = {-2.0f, -0.5f, -0.25f, 0.0f, 0.1f,     0.25f, 0.4999f,
                        0.5f,  0.75f, 3.0f,   NAN,  INFINITY, 0.3f};
        float out[13];
        for (int32_t mode = 0; mode <= 3; ++mode)
        {
            float table[kShapeTableSize];
            buildTable(tableNodes.data(), tableCount, mode, table);
            lookupShapeTableBlock(table, in, 0.5f, 0.5f, out, 13);
            for (int32_t n = 0; n < 13; ++n)
                if (!std::isfinite(out[n]) || out[n] != lookupShapeTable(table, in[n] + 0.5f) * 0.5f)
                    std::abort();

            SharedShapeTable first;
            SharedShapeTable second;
            const float* held = nullptr;
            const float* heldAgain = nullptr;
            if (first.holdText(text, mode, held) != tableCount ||
                second.holdText(text, mode, heldAgain) != tableCount || held == nullptr ||
                heldAgain == nullptr || std::memcmp(held, table, sizeof table) != 0 ||
                std::memcmp(heldAgain, table, sizeof table) != 0)
                std::abort();
            // The module takes any mode above Lagrange as Lagrange.
            if (mode <= kInterpolationLagrange)
                shapeThroughTheModule(text, mode, table);
        }
        // Back and forth, above Lagrange and below Linear, then as the input's last bytes say.
        std::vector<int32_t> modes = {kInterpolationSpline,
                                      kInterpolationLagrange,
                                      kInterpolationSpline,
                                      kInterpolationLinear,
                                      kInterpolationLagrange,
                                      5,
                                      -1,
                                      kInterpolationSpline};
        for (std::size_t i = 0; i < std::min<std::size_t>(size, 4); ++i)
            modes.push_back(static_cast<int32_t>(data[size - 1 - i] % 7) - 1);
        switchModesThroughTheModule(text, tableNodes, tableCount, modes);
    }
    else
    {
        SharedShapeTable user;
        const float* held = nullptr;
        if (user.holdText(text, 0, held) != tableCount || held != nullptr)
            std::abort();
        shapeThroughTheModule(text, 0, nullptr);
    }
    return 0;
}
