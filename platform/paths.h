#pragma once
// Path helpers on UTF-8 paths. The folder separator is "/" and a path is absolute when it starts
// with "/". The text helpers also take a backslash as a separator, since names from documents
// written on other systems may use it; the file-system operations use "/" only (a backslash is an
// ordinary character in a Linux file name).

#include <string>
#include <string_view>

namespace platform
{

bool isAbsolutePath(std::string_view path);

// The characters after the last ".", lower-cased (ASCII), provided that "." comes after the last
// separator and is not the path's first character; otherwise empty. "a/B.XmlPreset" -> "xmlpreset".
std::string lowerExtension(std::string_view path);

// The path up to its last "." when no separator follows that "."; a "." in the first position gives
// an empty text; without such a "." the path unchanged.
std::string stripExtension(std::string_view path);

// The text after the last separator; without separators the path unchanged.
std::string stripFolder(std::string_view path);

// The text before the last separator; without separators the path unchanged.
std::string folderOfPath(std::string_view path);

struct SplitPath
{
    std::string folder;    // what precedes the name, with its trailing separator
    std::string name;      // without folder and extension
    std::string extension; // lowerExtension of the path
};
SplitPath splitPath(std::string_view path);

// Creates every missing folder level of `path`, shortest first (0777 less the umask). True when the
// path names a folder afterwards.
bool createFolderPath(const std::string& path);

// False for an empty path or a folder; true when the file opens for reading.
bool fileExists(const std::string& path);

} // namespace platform
