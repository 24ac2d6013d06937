/*
 * Turns the patch-cable parameter text into PatchCable records and prints the records back as XML,
 * with tinyxml2 doing the parsing and the printing. Reading and writing use the same attribute
 * names, fm, tm, fp and tp. Each number goes through std::from_chars or std::to_chars, so neither
 * the locale nor stray characters change it, and printed text read again gives the same records.
 */
#include "engine/voices/patch_cable_list.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace
{
// The attribute as a decimal int32, or -1 when it is absent or anything but exactly such a number
// (the value is user-editable text; nothing is guessed).
int32_t intAttribute(const tinyxml2::XMLElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    if (!text)
        return -1;
    const std::string_view view(text);
    int32_t value = -1;
    // from_chars skips no spaces and reads no 0x prefix. "12abc" and "0x10" stop early, " 3"
    // fails, and "2147483648" is out of range; each of these gives -1.
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size() || view.empty())
        return -1;
    return value;
}

void setIntAttribute(tinyxml2::XMLElement& element, const char* name, int32_t value)
{
    char text[16];
    // One byte is kept back for the terminator; the longest int32, "-2147483648", needs 11 of the
    // other 15.
    const auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    element.SetAttribute(name, text);
}
} // namespace

PatchCableList::PatchCableList(const void* bytes, size_t size)
{
    if (!bytes || size == 0)
        return;
    const char* text = static_cast<const char*>(bytes);
    // Only the text before the first zero byte is parsed, and never more than size bytes, so a
    // terminated value and one with trailing bytes read alike.
    const size_t length = strnlen(text, size);
    if (length == 0)
        return;

    tinyxml2::XMLDocument document;
    if (document.Parse(text, length) != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::strcmp(root->Name(), "Cables") != 0)
        return;
    for (const tinyxml2::XMLElement* cable = root->FirstChildElement("Cable"); cable;
         cable = cable->NextSiblingElement("Cable"))
    {
        // The braces follow the field order fromModule, toModule, fromPin, toPin; Append and
        // Prepend build the same order from their differently ordered arguments.
        cables_.push_back({intAttribute(*cable, "fm"), intAttribute(*cable, "tm"), intAttribute(*cable, "fp"),
                           intAttribute(*cable, "tp")});
    }
}

std::string PatchCableList::ToXml() const
{
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("Cables");
    document.InsertEndChild(root);
    for (const PatchCable& cable : cables_)
    {
        tinyxml2::XMLElement* element = document.NewElement("Cable");
        setIntAttribute(*element, "fm", cable.fromModule);
        setIntAttribute(*element, "tm", cable.toModule);
        setIntAttribute(*element, "fp", cable.fromPin);
        setIntAttribute(*element, "tp", cable.toPin);
        root->InsertEndChild(element);
    }

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the printer's terminating zero.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize()));
}

void PatchCableList::Append(int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin)
{
    cables_.push_back({fromModule, toModule, fromPin, toPin});
}

void PatchCableList::Prepend(int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin)
{
    cables_.insert(cables_.begin(), {fromModule, toModule, fromPin, toPin});
}
