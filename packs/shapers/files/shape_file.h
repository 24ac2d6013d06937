#pragma once
// Shape files: a plain ASCII text holding a shape string, "(x,y)" per node with no separators,
// optionally followed by "\nITP=" and an interpolation index 0 to 3; nothing after that. The file
// holds the line end as the system's text files do ("\r\n" on Windows). The shape loaders and savers
// move shapes between their pins and such files. [UI thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The shape of a text as the modules store and write it: parsed with x and y from -5 to 5 (y outside
// clamped) and printed again, x values merged by single precision moved one step apart. Empty when
// the text is not a shape.
std::u16string normaliseShapeText(std::u16string_view text);

// The interpolation index of the first "\nITP=" in the text: the character after it, '0' to '3';
// -1 when there is none or another character follows.
int32_t interpolationOfShapeFile(std::u16string_view text);

// The content of a file as text, each byte one character and each system line end "\n"; false when it does
// not open, cannot be read, or is larger than any shape file (1 MiB).
bool readShapeFile(const std::string& path, std::u16string& text);

// Writes the text (ASCII, each "\n" as the system's line end) to a new file beside `path` and moves it over
// `path`, so a failed write leaves any earlier file as it was; the new file takes the mode of the one it
// replaces. `path` is the real file (a save target below), never a symbolic link. False on failure.
bool writeShapeFile(const std::string& path, std::u16string_view text);

// The real file a save of `path` writes: an absolute path without "." or ".." parts, naming a file
// (not a folder or device) in a folder that exists, with symbolic links followed (a link's target;
// a dangling link names none). Nothing when `path` is none of that.
std::optional<std::string> shapeSaveTarget(const std::string& path);

// The same, only when the real file lies inside `allowedFolder` (links resolved): a name that
// arrives through patch data or presets must not reach files outside the folder the host keeps the
// plug-in's files in.
std::optional<std::string> shapeSaveTargetInside(const std::string& path, const std::string& allowedFolder);
