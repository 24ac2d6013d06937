/*
 * Moves shape text between files and the form the shaper reads, and decides where a shape may be
 * saved. normaliseShapeText parses the text into nodes and writes them back out;
 * interpolationOfShapeFile reads a mode digit from an ITP line. readShapeFile and writeShapeFile
 * move text one byte per character, converting system line ends in each direction. shapeSaveTarget
 * resolves a path to a file that may be written, and shapeSaveTargetInside also requires that file
 * to lie under an allowed folder.
 */
#include "packs/shapers/files/shape_file.h"

#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shape_text_out.h"
#include "packs/shapers/shapes/shape_writer.h"

#include "platform/paths.h"
#include "platform/readable_file.h"
#include "platform/replace_file.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace
{
// 1 << 20 is 1048576 bytes; larger files are refused before anything is read.
constexpr int64_t kLargestShapeFile = 1 << 20;
} // namespace

std::u16string normaliseShapeText(std::u16string_view text)
{
    ShapeNodes nodes;
    const int32_t count = parseShapeNodes(text, -5.0f, 5.0f, -5.0f, 5.0f, nodes);
    // Mapping into shape units can merge x values that differ in the text; what is written must read
    // back as a shape.
    if (count == 0 || !ShapeTextOut::keepXRising(nodes.data(), count))
        return {};
    ShapeWriter writer;
    return writer.write(nodes.data(), count);
}

int32_t interpolationOfShapeFile(std::u16string_view text)
{
    // The search includes the newline, so the key counts only after the first line. "\nITP=" at
    // the very end answers -1, "ITP=7" answers -1, and "ITP=2x" answers 2, since only one
    // character is read.
    const size_t at = text.find(u"\nITP=");
    if (at == std::u16string_view::npos || at + 5 >= text.size())
        return -1;
    const char16_t c = text[at + 5];
    return c >= u'0' && c <= u'3' ? c - u'0' : -1;
}

bool readShapeFile(const std::string& path, std::u16string& text)
{
    platform::ReadableFile file(path);
    const std::optional<platform::FileState> state = file.regularFileState();
    // No state means the path is not a readable regular file.
    if (!state || state->size > kLargestShapeFile)
        return false;
    std::string bytes(static_cast<size_t>(state->size), '\0');
    const int64_t got = file.read(bytes.data(), bytes.size());
    if (got < 0)
        return false;
    // A file that shrank after its size was taken keeps only the bytes actually read.
    bytes.resize(static_cast<size_t>(got));
    bytes = platform::withoutSystemLineEnds(bytes);
    // The byte 0xE9 held in a signed char would widen to 0xFFE9; the mask keeps 0x00E9.
    text.assign(bytes.begin(), bytes.end());
    for (char16_t& c : text)
        c &= 0xFF; // each byte one character, never sign-extended
    return true;
}

bool writeShapeFile(const std::string& path, std::u16string_view text)
{
    // One byte per character, as the reader takes them.
    return platform::replaceFile(path, platform::withSystemLineEnds(std::string(text.begin(), text.end())));
}

std::optional<std::string> shapeSaveTarget(const std::string& path)
{
    // Only absolute paths with no "." or ".." component and a final file name get past these
    // checks.
    if (!platform::isAbsolutePath(path))
        return std::nullopt;
    const std::filesystem::path named = platform::fileSystemPath(path);
    for (const std::filesystem::path& part : named)
        if (part == "." || part == "..")
            return std::nullopt;
    if (!named.has_filename())
        return std::nullopt;
    std::error_code error;
    std::filesystem::path target;
    // A link is resolved to its final target, so the returned path names the file that would be
    // replaced.
    if (std::filesystem::is_symlink(named, error))
    {
        target = std::filesystem::canonical(named, error); // a dangling link names no file
        if (error)
            return std::nullopt;
    }
    else
    {
        // Otherwise the folder must already exist. Links in the folder are resolved, and the file
        // name is appended as given, so a new file may be named.
        const auto folder = std::filesystem::canonical(named.parent_path(), error);
        if (error || !std::filesystem::is_directory(folder, error))
            return std::nullopt;
        target = folder / named.filename();
    }
    const auto status = std::filesystem::status(target, error);
    // A missing target passes as a new file; an existing one must be a regular file.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return std::nullopt;
    return platform::utf8Path(target);
}

std::optional<std::string> shapeSaveTargetInside(const std::string& path, const std::string& allowedFolder)
{
    const std::optional<std::string> target = shapeSaveTarget(path);
    // An empty allowed folder refuses every path.
    if (!target || allowedFolder.empty())
        return std::nullopt;
    std::error_code error;
    const auto allowed = std::filesystem::canonical(platform::fileSystemPath(allowedFolder), error);
    if (error)
        return std::nullopt;
    const auto folder = platform::fileSystemPath(*target).parent_path();
    // Compares path components, not characters: with the allowed folder /a/b, the folders /a/b and
    // /a/b/c pass, while /a/bc fails because "bc" is not "b".
    const auto [end, inside] = std::mismatch(allowed.begin(), allowed.end(), folder.begin(), folder.end());
    if (end != allowed.end())
        return std::nullopt;
    return target;
}
