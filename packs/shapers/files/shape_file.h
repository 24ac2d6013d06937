#pragma once
// Shape files: a plain ASCII text holding a shape string, "(x,y)" per node with no separators,
// optionally followed by "\nITP=" and an interpolation index 0 to 3; nothing after that. The shape
// loaders and savers move shapes between their pins and such files. [UI thread]

#include <cstdint>
#include <string>
#include <string_view>

// The shape of a text as the modules store and write it: parsed with x and y from -5 to 5 (y outside
// clamped) and printed again, x values merged by single precision moved one step apart. Empty when
// the text is not a shape.
std::u16string normaliseShapeText(std::u16string_view text);

// The interpolation index of the first "\nITP=" in the text: the character after it, '0' to '3';
// -1 when there is none or another character follows.
int32_t interpolationOfShapeFile(std::u16string_view text);

// The content of a file as text, each byte one character; false when it does not open, cannot be
// read, or is larger than any shape file (1 MiB).
bool readShapeFile(const std::string& path, std::u16string& text);

// Writes the text (ASCII) to a new file beside `path` and moves it over `path`, so a failed write
// leaves any earlier file as it was. False on failure.
bool writeShapeFile(const std::string& path, std::u16string_view text);

// Whether a save may write `path`: an absolute path without "." or ".." parts whose folder exists
// and lies (symbolic links resolved) inside `allowedFolder`, and which is not itself a symbolic link.
// A name that arrives through patch data must not reach files outside the folder the host keeps
// the plug-in's files in.
bool isSavePathAllowed(const std::string& path, const std::string& allowedFolder);
