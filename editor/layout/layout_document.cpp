/*
 * Parses a layout document with JsonCpp's CharReader and reads its values through fixed
 * conversions that never throw. A missing key or a value of a refused kind gives 0, 0.0f, "",
 * false or an empty array. Integers outside 32 bits read as 0, and numbers outside the float range
 * clamp to the largest float of their sign. panelPixels scales the gui node's width and height
 * from 96 DPI to the given DPI.
 */
#include "editor/layout/layout_document.h"

#include <json/reader.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessorin2
{

namespace
{

// A static empty array, so layoutArray can always return a reference that stays valid.
const Json::Value& emptyArray()
{
    static const Json::Value empty(Json::arrayValue);
    return empty;
}

bool isEmptyContainer(const Json::Value& value)
{
    return (value.isArray() || value.isObject()) && value.empty();
}

} // namespace

std::unique_ptr<Json::Value> parseLayoutDocument(std::string_view text)
{
    auto root = std::make_unique<Json::Value>();
    try
    {
        Json::CharReaderBuilder builder; // default features: comments allowed and collected
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        // The result and the error text are not used; root keeps whatever the reader stored.
        reader->parse(text.data(), text.data() + text.size(), root.get(), &errors);
    }
    catch (...)
    {
        // The reader throws past its nesting limit; what was read so far stays.
    }
    return root;
}

const Json::Value& layoutMember(const Json::Value& node, const char* key)
{
    if (!node.isObject())
        return Json::Value::nullSingleton();
    // find does not insert the key and gives null when it is absent.
    const Json::Value* found = node.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : Json::Value::nullSingleton();
}

int32_t layoutIntOf(const Json::Value& value)
{
    switch (value.type())
    {
    // Example: -3000000000 lies outside 32 bits and reads 0, while -5 reads -5.
    case Json::intValue:
    {
        const Json::Int64 v = value.asInt64();
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()
                   ? static_cast<int32_t>(v)
                   : 0;
    }
    case Json::uintValue:
    {
        const Json::UInt64 v = value.asUInt64();
        return v <= static_cast<Json::UInt64>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(v)
                                                                                   : 0;
    }
    // Truncation goes toward zero: 2.9 reads 2, -2.9 reads -2, and 1e10 reads 0.
    case Json::realValue:
    {
        const double v = std::trunc(value.asDouble());
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()
                   ? static_cast<int32_t>(v)
                   : 0;
    }
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    default:
        return 0;
    }
}

int32_t layoutInt(const Json::Value& node, const char* key)
{
    return layoutIntOf(layoutMember(node, key));
}

float layoutFloat(const Json::Value& node, const char* key)
{
    const Json::Value& value = layoutMember(node, key);
    switch (value.type())
    {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    {
        // Beyond the float range the conversion is undefined: the nearest float it is.
        const double v = value.asDouble();
        const double limit = std::numeric_limits<float>::max();
        // Example: 1e40 reads as the largest float, and -1e40 as its negative.
        return static_cast<float>(std::clamp(v, -limit, limit));
    }
    case Json::booleanValue:
        return value.asBool() ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

// A number gives "", not its digits.
std::string layoutText(const Json::Value& node, const char* key)
{
    const Json::Value& value = layoutMember(node, key);
    if (value.isString())
        return value.asString();
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    return {};
}

bool layoutBool(const Json::Value& node, const char* key)
{
    const Json::Value& value = layoutMember(node, key);
    switch (value.type())
    {
    case Json::nullValue:
        return false;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return value.asDouble() != 0.0;
    case Json::booleanValue:
        return value.asBool();
    case Json::stringValue:
        return !value.asString().empty();
    default:
        // Arrays and objects are true when they have any element; an object whose members are all
        // null still counts.
        return !value.empty();
    }
}

bool layoutHas(const Json::Value& node, const char* key)
{
    const Json::Value& value = layoutMember(node, key);
    // A present key holding [] or {} counts as absent, but 0, false and "" count as present.
    return !value.isNull() && !isEmptyContainer(value);
}

const Json::Value& layoutArray(const Json::Value& node, const char* key)
{
    const Json::Value& value = layoutMember(node, key);
    return value.isArray() ? value : emptyArray();
}

// Example: a width of 400 at 144 DPI gives 400 * 144 / 96 = 600 pixels, and 100 at 120 DPI gives
// 125. The product is taken in 64 bits and capped at the largest int32.
PanelPixels panelPixels(const Json::Value& document, int32_t dpiX, int32_t dpiY)
{
    const Json::Value& gui = layoutMember(document, "gui");
    const auto scale = [](int32_t units, int32_t dpi)
    {
        if (units <= 0 || dpi <= 0)
            return 0;
        const int64_t pixels = static_cast<int64_t>(units) * dpi / 96;
        return static_cast<int32_t>(std::min<int64_t>(pixels, std::numeric_limits<int32_t>::max()));
    };
    return {scale(layoutInt(gui, "width"), dpiX), scale(layoutInt(gui, "height"), dpiY)};
}

} // namespace Tessorin2
