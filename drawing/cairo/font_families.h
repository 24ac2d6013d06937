#pragma once
// The installed font families and the substitution of names that are not among them, through
// fontconfig. The list is read once, when the catalogue is made; fonts installed later are not seen.
// [UI thread]

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexa::drawing
{

class FontFamilies
{
public:
    FontFamilies();

    // The English family names, sorted without regard to case and without duplicates.
    const std::vector<std::string>& names() const { return names_; }
    // Whether `family` is installed, compared without regard to ASCII case.
    bool contains(const std::string& family) const;
    // The family that stands in for `requested` (not installed): the generic names "serif",
    // "sans-serif", "cursive", "fantasy" and "monospace" (exactly so spelled) ask for their classic
    // faces, any other name for itself; the family fontconfig picks, lower-cased, is cached. When
    // nothing is found, `requested` itself.
    std::string substitute(const std::string& requested, int32_t weight);

private:
    std::vector<std::string> names_;
    std::vector<std::string> lowerNames_;
    std::map<std::string, std::string> substitutions_;
};

// `text` with its ASCII letters lower-cased.
std::string asciiLower(std::string text);

} // namespace vexa::drawing
