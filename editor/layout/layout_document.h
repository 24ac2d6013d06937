#pragma once
// The layout document "gui.ts.json": the panel of the plug-in as a JSON tree. It is parsed with
// JsonCpp, but every value is read through the editor's own conversion rules below (JsonCpp's own
// conversions differ, and throw where these answer a default). A document is outside input: nothing
// here throws, and a value of a kind a rule refuses reads as the key's missing value.
// [UI thread, or any one thread at a time]

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tessorin2
{

// Parses the text (comments allowed and kept). A text that does not parse gives the part read
// before the error, possibly a null tree; never null and never throws.
std::unique_ptr<Json::Value> parseLayoutDocument(std::string_view text);

// The member `key` of `node`; the null value when `node` is no object or lacks the key.
const Json::Value& layoutMember(const Json::Value& node, const char* key);

// int: integral and real numbers within 32 bits (a real truncated), true 1, false 0; 0 otherwise.
int32_t layoutInt(const Json::Value& node, const char* key);
int32_t layoutIntOf(const Json::Value& value);
// float: any number (beyond the float range: the largest float of its sign), true 1, false 0; 0
// otherwise.
float layoutFloat(const Json::Value& node, const char* key);
// text: a string as it stands, true "true", false "false"; "" otherwise (numbers included).
std::string layoutText(const Json::Value& node, const char* key);
// bool: false for null, 0, false, "", [] and {}; true for every other value ("false" included).
bool layoutBool(const Json::Value& node, const char* key);
// presence: the key holds something other than null, [] or {}.
bool layoutHas(const Json::Value& node, const char* key);
// The elements of the array `key`, in document order; none when it is missing or no array.
const Json::Value& layoutArray(const Json::Value& node, const char* key);

// The panel size in pixels: "width" and "height" of the document's "gui" node times dpi / 96,
// integer arithmetic truncated; negative sizes and DPI count as 0.
struct PanelPixels
{
    int32_t width = 0;
    int32_t height = 0;
};
PanelPixels panelPixels(const Json::Value& document, int32_t dpiX, int32_t dpiY);

} // namespace Tessorin2
