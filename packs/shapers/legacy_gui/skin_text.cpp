/*
 * Cuts skin text into lines and tokens, reads numbers the way atoi does, and loads a whole skin
 * file into a string. tokeniseSkinText splits the text at line feeds and passes each line to
 * tokeniseLine, which separates tokens at blanks, commas and quotes.
 */
#include "packs/shapers/legacy_gui/skin_text.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int64_t kLargestSkinFile = 4 << 20;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

SkinLine tokeniseLine(std::string_view line)
{
    SkinLine tokens;
    size_t pos = 0;
    while (true)
    {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        if (isQuote(line[pos]))
        {
            const char quote = line[pos];
            const size_t start = pos + 1;
            // With no closing quote, the token runs to the end of the line.
            const size_t end = std::min(line.find(quote, start), line.size());
            tokens.emplace_back(line.substr(start, end - start));
            pos = end < line.size() ? end + 1 : end;
            continue;
        }
        // An unquoted token ends at a blank, a comma or a quote. One comma straight after it, or
        // after spaces that follow it, is consumed as a separator. After a quoted token a comma is
        // not consumed, so it becomes a "," token.
        const size_t start = pos++;
        while (pos < line.size() && !isBlank(line[pos]) && line[pos] != ',' && !isQuote(line[pos]))
            ++pos;
        tokens.emplace_back(line.substr(start, pos - start));
        if (pos < line.size() && line[pos] == ',')
        {
            ++pos;
            continue;
        }
        // Only spaces are skipped here, so a tab before a comma leaves the comma to start the next
        // token.
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos < line.size() && line[pos] == ',')
            ++pos;
    }
    return tokens;
}
} // namespace

std::vector<SkinLine> tokeniseSkinText(std::string_view text)
{
    std::vector<SkinLine> lines;
    size_t start = 0;
    // Using `<=` with next = size + 1 makes the text after the last line feed a line too. Empty
    // text gives one empty line, and a text ending in a line feed gets a final empty line.
    while (start <= text.size())
    {
        const size_t feed = text.find('\n', start);
        size_t end = feed == std::string_view::npos ? text.size() : feed;
        const size_t next = feed == std::string_view::npos ? text.size() + 1 : feed + 1;
        if (feed != std::string_view::npos && end > start && text[end - 1] == '\r')
            --end;
        lines.push_back(tokeniseLine(text.substr(start, end - start)));
        start = next;
    }
    return lines;
}

int32_t readSkinNumber(std::string_view token)
{
    size_t i = 0;
    while (i < token.size() && isBlank(token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    int64_t value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (token[i] - '0'), int64_t{1} << 32);
    value = negative ? -value : value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool readSkinFile(vexa::IProtectedFile2* file, std::string& text)
{
    int64_t size = 0;
    if (file == nullptr || file->fileSize(&size) != vexa::MP_OK || size < 0 || size > kLargestSkinFile)
        return false;
    text.assign(static_cast<size_t>(size), '\0');
    int64_t read = 0;
    if (size > 0 && file->readBytes(text.data(), size, &read) != vexa::MP_OK)
        return false;
    // A short read shrinks the text to the bytes actually read, never beyond `size`.
    text.resize(static_cast<size_t>(std::clamp<int64_t>(read, 0, size)));
    return true;
}
