/*
 * The text helpers find the last dot and the last separator (either slash) and compare their
 * positions; splitPath combines them. The remaining functions convert between UTF-8 text and
 * std::filesystem paths, and between newlines and the system's line end.
 */
#include "platform/paths.h"

namespace platform
{
namespace
{

constexpr std::string_view kSeparators = "/\\";

char asciiLower(char c)
{
    // ASCII only: bytes of multi-byte UTF-8 sequences lie outside A to Z and pass through
    // unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

std::string lowerExtension(std::string_view path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    const auto separator = path.find_last_of(kSeparators);
    // A dot before the last separator belongs to a folder: in "C:\a.b\c" the separator at 6
    // follows the dot at 4, so there is no extension.
    if (separator != std::string_view::npos && separator > dot)
        return {};
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = asciiLower(c);
    return extension;
}

std::string stripExtension(std::string_view path)
{
    // Unlike lowerExtension, a dot at position 0 is stripped too, so ".profile" gives an empty
    // text and "name." gives "name".
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return std::string(path);
    const auto separator = path.find_last_of(kSeparators);
    if (separator != std::string_view::npos && separator > dot)
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string stripFolder(std::string_view path)
{
    const auto separator = path.find_last_of(kSeparators);
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string folderOfPath(std::string_view path)
{
    const auto separator = path.find_last_of(kSeparators);
    return std::string(separator == std::string_view::npos ? path : path.substr(0, separator));
}

SplitPath splitPath(std::string_view path)
{
    SplitPath parts;
    parts.extension = lowerExtension(path);
    // The extension goes first, then the folder: "a/.profile" becomes "a/" and then an empty name,
    // with extension "profile".
    parts.name = stripFolder(stripExtension(path));
    const auto separator = path.find_last_of(kSeparators);
    if (separator != std::string_view::npos)
        parts.folder = std::string(path.substr(0, separator + 1));
    return parts;
}

std::filesystem::path fileSystemPath(std::string_view utf8)
{
    // Copied byte for byte into a u8string, so the path reads the text as UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string_view systemLineEnd()
{
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

std::string withSystemLineEnds(std::string_view text)
{
    const std::string_view lineEnd = systemLineEnd();
    std::string bytes;
    bytes.reserve(text.size());
    for (const char c : text)
    {
        if (c == '\n')
            bytes += lineEnd;
        else
            bytes += c;
    }
    return bytes;
}

std::string withoutSystemLineEnds(std::string_view bytes)
{
    const std::string_view lineEnd = systemLineEnd();
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();)
    {
        // A carriage return alone or at the end does not match "\r\n" and is kept as text.
        if (bytes.substr(at, lineEnd.size()) == lineEnd)
        {
            text += '\n';
            at += lineEnd.size();
        }
        else
            text += bytes[at++];
    }
    return text;
}

} // namespace platform
