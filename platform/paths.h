#pragma once
// Path helpers on UTF-8 paths. Whether a path is absolute is the system's rule (isAbsolutePath):
// a leading "/" on Linux, a drive letter and a separator or a UNC path on Windows. The text helpers also take
// a backslash as a separator, since names from documents written on other systems may use it; the file-system
// operations use "/" only (a backslash is an ordinary character in a Linux file name).

#include <filesystem>
#include <string>
#include <string_view>

namespace platform
{

bool isAbsolutePath(std::string_view path);

// A UTF-8 path as the standard library's file functions take it, and such a path as UTF-8 text: a
// path made from narrow text is read in the system's code page on Windows, which cannot name every
// folder.
std::filesystem::path fileSystemPath(std::string_view utf8);
std::string utf8Path(const std::filesystem::path& path);

// The system's line end in text files: "\r\n" on Windows, "\n" elsewhere.
std::string_view systemLineEnd();
// The bytes a text file holds for `text`, each "\n" stored as the system's line end ("\r\n" on
// Windows), as the C library's text-mode streams store it.
std::string withSystemLineEnds(std::string_view text);
// The text of a text file's `bytes`, each system line end read back as "\n".
std::string withoutSystemLineEnds(std::string_view bytes);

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
