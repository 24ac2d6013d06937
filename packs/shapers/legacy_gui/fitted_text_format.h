#pragma once
// Text formats fitted to a pixel height: a family's format is made at the size that gives its line
// (ascent plus descent), or its capitals, the asked height, whatever the family's design. The first
// installed family of a list is used; "Arial" stands in when none is installed (the drawing layer
// substitutes an installed family for it on Linux). [UI thread]

#include "sdk/drawing_holders.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class FittedTextFormats
{
public:
    explicit FittedTextFormats(VexaDrawing_API::IMpFactory* factory) : factory_(factory) {}
    ~FittedTextFormats();
    FittedTextFormats(const FittedTextFormats&) = delete;
    FittedTextFormats& operator=(const FittedTextFormats&) = delete;

    // A format of line height (or cap height) `pixelHeight`, its plain layout turned off; empty when
    // the factory makes no format.
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat>
    create(float pixelHeight, const std::vector<std::string>& families, int32_t weight, int32_t style,
           int32_t stretch, bool fitCapHeight);

private:
    // Lists the installed families once; false when the list stays empty (the format falls back).
    bool listFamilies(const std::vector<std::string>& families);

    VexaDrawing_API::FactoryHandle factory_;
    VexaDrawing_API::IMpFactory2* factory2_ = nullptr;
    // Size factors of a family: the size per pixel of line height and of cap height; 0 until measured.
    // (A type of the pack's own keeps the table's code hidden inside the pack.)
    struct Factors
    {
        float line = 0.0f;
        float cap = 0.0f;
    };
    std::unordered_map<std::string, Factors> table_;
};
