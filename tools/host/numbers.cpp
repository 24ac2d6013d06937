/*
 * Reads and writes numbers with std::from_chars and std::to_chars, which ignore the locale. A
 * parse succeeds only when every character of the text is consumed, so "12x" and "" both give
 * nothing.
 */
#include "tools/host/numbers.h"

#include <charconv>

namespace host
{

std::optional<double> parseDouble(std::string_view text)
{
    // from_chars takes no leading '+', so it is dropped here; parseInt drops none, so "+5" fails
    // there.
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // A lone "+" is empty once stripped and is refused by this check.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> parseInt(std::string_view text)
{
    int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    {
        return std::nullopt;
    }
    return value;
}

int columnsOfEnvironment(const char* text)
{
    // Null gives empty text, which fails; "80" gives 80, while "0", "-3" or "80x" give 0.
    const auto columns = parseInt(text ? std::string_view(text) : std::string_view());
    return columns && *columns >= 1 && *columns <= 10000 ? static_cast<int>(*columns) : 0;
}

std::string formatFixed(double value, int decimals)
{
    char buffer[64];
    // Values too long for 64 characters, such as 1e100 with 2 decimals (104 characters), fail and
    // print "?".
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("?");
}

} // namespace host
